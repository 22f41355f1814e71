//! A path with every link in it resolved by hand, for systems whose standard
//! library has no `canonicalize` to lean on (WASI's C library has no
//! `realpath`) and no directory identity (no inode numbers on stable Rust).
//!
//! Each name is looked at in turn, without following it: a link is replaced
//! by its target, read with `read_link` and resolved from the link's own
//! directory (an absolute target from the root), and `..` then steps out of
//! the directory actually reached, never out of a link's name. Two paths that
//! reach the same directory through links resolve to the same path.

use std::ffi::OsString;
use std::fs;
use std::io;
use std::path::{Component, Path, PathBuf};

/// How many links one resolution follows before it takes them for a loop, as
/// Linux's `MAXSYMLINKS`.
const MOST_LINKS: usize = 40;

/// A part of a path still to resolve.
enum Part {
    Root(OsString),
    Up,
    Name(OsString),
}

fn push_parts(pending: &mut Vec<Part>, path: &Path) {
    // Kept reversed, so the next part to resolve is the last.
    for component in path.components().rev() {
        match component {
            Component::Prefix(_) | Component::RootDir => {
                // A prefix and its root come as two components; the root
                // resolves as the whole of both.
                if !matches!(pending.last(), Some(Part::Root(_))) {
                    let root: PathBuf = path.components().take_while(is_root).collect();
                    pending.push(Part::Root(root.into_os_string()));
                }
            }
            Component::CurDir => {}
            Component::ParentDir => pending.push(Part::Up),
            Component::Normal(name) => pending.push(Part::Name(name.to_os_string())),
        }
    }
}

fn is_root(component: &Component<'_>) -> bool {
    matches!(component, Component::Prefix(_) | Component::RootDir)
}

/// `path` with every link in it replaced by what it leads to, and no `.` or
/// `..` left but the `..` a relative path starts with. Fails where a link
/// cannot be read, and on more than [`MOST_LINKS`] links.
pub(super) fn resolve_links(path: &Path) -> io::Result<PathBuf> {
    let mut pending = Vec::new();
    push_parts(&mut pending, path);
    let mut resolved = PathBuf::new();
    let mut links = 0;
    while let Some(part) = pending.pop() {
        match part {
            Part::Root(root) => resolved = PathBuf::from(root),
            Part::Up => match resolved.components().next_back() {
                None | Some(Component::ParentDir) => resolved.push(".."),
                Some(Component::Normal(_)) => {
                    resolved.pop();
                }
                // `..` of the root is the root.
                Some(_) => {}
            },
            Part::Name(name) => {
                let next = resolved.join(&name);
                // A name that cannot be queried is taken as it stands: on
                // WASI those above a preopened directory cannot be, and the
                // system follows no link there either.
                let is_link = fs::symlink_metadata(&next).is_ok_and(|status| status.is_symlink());
                if !is_link {
                    resolved = next;
                    continue;
                }
                links += 1;
                if links > MOST_LINKS {
                    return Err(io::Error::other(format!(
                        "more than {MOST_LINKS} links in resolving {}",
                        path.display()
                    )));
                }
                // A relative target goes on from the link's directory,
                // `resolved` as it stands.
                push_parts(&mut pending, &fs::read_link(&next)?);
            }
        }
    }
    Ok(resolved)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn a_path_without_links_loses_only_its_dots() {
        let base = crate::test_support::scratch_path("trove-resolve-plain");
        fs::create_dir_all(base.join("a/b")).unwrap();
        let resolved = resolve_links(&base.join("a/./b/../b/.")).unwrap();
        assert_eq!(resolved, resolve_links(&base).unwrap().join("a/b"));
        // What cannot be queried is no link, and `..` steps back out of it.
        let missing = resolve_links(&base.join("a/missing/../missing/x")).unwrap();
        assert_eq!(missing, resolve_links(&base).unwrap().join("a/missing/x"));
        fs::remove_dir_all(&base).unwrap();
    }

    #[cfg(unix)]
    #[test]
    fn links_resolve_as_the_system_resolves_them() {
        use std::os::unix::fs::symlink;
        let base = crate::test_support::scratch_path("trove-resolve");
        let _ = fs::remove_dir_all(&base);
        fs::create_dir_all(base.join("a/b/c")).unwrap();
        let base = fs::canonicalize(&base).unwrap();
        symlink("a/b", base.join("to_b")).unwrap();
        symlink(base.join("a"), base.join("to_a_absolute")).unwrap();
        symlink("../..", base.join("a/b/c/up_two")).unwrap();
        symlink("../to_b/c", base.join("a/via_link")).unwrap();
        symlink("to_b", base.join("chain")).unwrap();
        symlink("loop_two", base.join("loop_one")).unwrap();
        symlink("loop_one", base.join("loop_two")).unwrap();
        let cases = [
            "a/b/c",
            "to_b/c",
            "to_a_absolute/b",
            "a/b/c/up_two",
            "a/b/c/up_two/b/c/up_two",
            "to_b/c/up_two/../to_b",
            "a/via_link/up_two",
            "chain/./c/..",
            "a/../to_b/c/up_two",
        ];
        for case in cases {
            let path = base.join(case);
            assert_eq!(
                resolve_links(&path).unwrap(),
                fs::canonicalize(&path).unwrap(),
                "{case}"
            );
        }
        assert_eq!(
            resolve_links(&base.join("to_b/c/up_two")).unwrap(),
            base.join("a")
        );
        assert!(resolve_links(&base.join("loop_one/a")).is_err());
        fs::remove_dir_all(&base).unwrap();
    }
}
