//! Checks that a whole tree can be written below a base directory, exactly as its
//! paths say and without leaving the base, before anything is written.

use std::collections::HashMap;
use std::io;
use std::path::{Component, Path};

use crate::path_prefix::is_below;
use crate::{Dir, DirEntry};

/// Checks every entry below `dir`, and `dir`'s own path: each path is relative and
/// plain (see [`check_path`]); each entry's path is its directory's path, a `/` and
/// more (directly below the root, anything); no two entries share a path; and no file
/// stands where another entry's path needs a directory.
pub(crate) fn check_tree(dir: &Dir<'_>) -> io::Result<()> {
    if !dir.path().is_empty() {
        check_path(dir.path())?;
    }
    // Whether the entry at each path is a directory.
    let mut kinds: HashMap<&str, bool> = HashMap::with_capacity(dir.walk().len());
    let dirs = core::iter::once(dir).chain(dir.walk().filter_map(DirEntry::as_dir));
    for parent in dirs {
        for entry in parent.entries() {
            let path = entry.path();
            check_path(path)?;
            if !parent.path().is_empty() && !is_below(parent.path(), path) {
                let reason = format!(
                    "it is an entry of \"{0}\" but its path does not start with \"{0}/\"",
                    parent.path()
                );
                return Err(refuse(path, &reason));
            }
            if kinds.insert(path, entry.as_dir().is_some()).is_some() {
                return Err(refuse(path, "another entry has the same path"));
            }
        }
    }
    for entry in dir.walk() {
        let path = entry.path();
        let file_above = path
            .match_indices('/')
            .map(|(slash, _)| &path[..slash])
            .find(|above| kinds.get(above) == Some(&false));
        if let Some(above) = file_above {
            return Err(refuse(path, &format!("\"{above}\" is a file")));
        }
    }
    Ok(())
}

/// The error for an entry that cannot be written, naming its path.
fn refuse(path: &str, reason: &str) -> io::Error {
    io::Error::new(
        io::ErrorKind::InvalidInput,
        format!("refusing to write \"{path}\": {reason}"),
    )
}

/// Checks that `path` names a place strictly inside whatever directory it is joined to,
/// one plain name per component.
///
/// Names on the build machine become path text unchecked (`..\x` becomes `../x`, `x\.`
/// becomes `x/.`), and a tree built by hand can hold anything, so a path may hold `..`,
/// `.`, empty components, a NUL or a leading `/`.
fn check_path(path: &str) -> io::Result<()> {
    if path.starts_with('/') {
        return Err(refuse(path, "its path is absolute"));
    }
    for component in path.split('/') {
        let reason = match component {
            "" => "its path has an empty component",
            "." => "its path has a `.` component",
            ".." => "its path has a `..` component",
            _ if component.contains('\0') => "its path holds a NUL byte",
            _ if !is_plain_component(component) => "its path is not relative on this system",
            _ => continue,
        };
        return Err(refuse(path, reason));
    }
    Ok(())
}

/// Whether `component` stays one plain step when pushed onto a path: not a root or a
/// drive prefix, and without a separator of the host's own.
fn is_plain_component(component: &str) -> bool {
    let mut parts = Path::new(component).components();
    matches!(
        (parts.next(), parts.next()),
        (Some(Component::Normal(_)), None)
    )
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn paths_that_could_leave_the_base_are_refused() {
        let cases: &[(&str, Option<&str>)] = &[
            ("a", None),
            ("a/b.txt", None),
            ("a..b/..c", None),
            (".hidden/x.", None),
            ("./a", Some("`.` component")),
            ("x/.", Some("`.` component")),
            ("../evil", Some("`..` component")),
            ("a/../../evil", Some("`..` component")),
            ("a/..", Some("`..` component")),
            ("", Some("empty component")),
            ("a//b", Some("empty component")),
            ("a/", Some("empty component")),
            ("/etc/passwd", Some("absolute")),
            ("a/b\0c", Some("NUL")),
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
