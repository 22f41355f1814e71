//! Checks that a tree can be written below a base directory without leaving it, and
//! works out where on disk each entry goes.

use std::io;
use std::path::{Component, Path, PathBuf};

use crate::{Dir, DirEntry};

/// The error for an entry that cannot be written, naming its path.
fn refuse(path: &str, reason: &str) -> io::Error {
    io::Error::new(
        io::ErrorKind::InvalidInput,
        format!("refusing to write \"{path}\": {reason}"),
    )
}

/// Checks that `path` names a place strictly inside whatever directory it is joined to.
///
/// Names on the build machine become path text unchecked (`..\x` becomes `../x`), so a
/// path may hold `..`, empty components or a leading `/`; joining such a path could
/// reach outside the base directory.
pub(crate) fn check_path(path: &str) -> io::Result<()> {
    if path.starts_with('/') {
        return Err(refuse(path, "its path is absolute"));
    }
    for component in path.split('/') {
        match component {
            "" => return Err(refuse(path, "its path has an empty component")),
            ".." => return Err(refuse(path, "its path has a `..` component")),
            _ if !is_plain_component(component) => {
                return Err(refuse(path, "its path is not relative on this system"))
            }
            _ => {}
        }
    }
    Ok(())
}

/// Whether `component` stays one plain step when pushed onto a path: not a root or a
/// drive prefix, and without a separator of the host's own.
fn is_plain_component(component: &str) -> bool {
    let mut parts = Path::new(component).components();
    matches!(
        (parts.next(), parts.next()),
        (Some(Component::Normal(_) | Component::CurDir), None)
    )
}

/// Checks that no two entries of `dir` need one place to be both a file and a directory:
/// an entry's path shared by an entry of the other kind, or a file standing where an
/// entry's path needs a directory.
pub(crate) fn check_kinds(dir: &Dir<'_>, entry: &DirEntry<'_>) -> io::Result<()> {
    let path = entry.path();
    if let Some(first) = dir.get(path) {
        if first.as_dir().is_some() != entry.as_dir().is_some() {
            return Err(refuse(path, "another entry has the same path"));
        }
    }
    let blocker = path
        .match_indices('/')
        .map(|(slash, _)| &path[..slash])
        .find(|parent| dir.file(parent).is_some());
    match blocker {
        Some(parent) => Err(refuse(path, &format!("\"{parent}\" is a file"))),
        None => Ok(()),
    }
}

/// Where the entry at the checked `path` goes below `base`.
pub(crate) fn place(base: &Path, path: &str) -> PathBuf {
    let mut place = base.to_path_buf();
    place.extend(path.split('/'));
    place
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn paths_that_could_leave_the_base_are_refused() {
        let cases: &[(&str, Option<&str>)] = &[
            ("a", None),
            ("a/b.txt", None),
            ("./a", None),
            ("a..b/..c", None),
            ("../evil", Some("`..` component")),
            ("a/../../evil", Some("`..` component")),
            ("a/..", Some("`..` component")),
            ("", Some("empty component")),
            ("a//b", Some("empty component")),
            ("a/", Some("empty component")),
            ("/etc/passwd", Some("absolute")),
        ];
        for &(path, reason) in cases {
            match (check_path(path), reason) {
                (Ok(()), None) => {}
                (Err(error), Some(reason)) => {
                    assert_eq!(error.kind(), io::ErrorKind::InvalidInput);
                    let message = error.to_string();
                    assert!(message.contains(reason), "{path:?}: {message}");
                    assert!(message.contains(&format!("\"{path}\"")), "{message}");
                }
                (result, _) => panic!("{path:?}: {result:?}, expected {reason:?}"),
            }
        }
    }
}
