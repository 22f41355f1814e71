//! Where one path lies relative to a directory's path.

/// Where the part of a path that lies below the directory path `dir` starts: 0 below
/// the root (empty `dir`), otherwise just after `dir` and its `/`.
pub(crate) const fn below_start(dir: &[u8]) -> usize {
    if dir.is_empty() {
        0
    } else {
        dir.len() + 1
    }
}

/// Whether `path` can name something strictly below the directory whose path is `dir`:
/// below the root any non-empty path can, below any other directory only `dir`, a `/`
/// and at least one more byte.
pub(crate) fn is_below(dir: &str, path: &str) -> bool {
    if dir.is_empty() {
        return !path.is_empty();
    }
    path.len() > dir.len() + 1 && path.as_bytes()[dir.len()] == b'/' && path.starts_with(dir)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn is_below_needs_the_directory_a_slash_and_a_name() {
        let cases: &[(&str, &str, bool)] = &[
            ("", "a", true),
            ("", "a/b", true),
            ("", "", false),
            ("a", "a/b", true),
            ("a", "a/b/c", true),
            ("a", "a/", false),
            ("a", "a", false),
            ("a", "ab", false),
            ("a", "b/c", false),
            ("a/b", "a/c/d", false),
            ("a/b", "a/b/d", true),
        ];
        for &(dir, path, expected) in cases {
            assert_eq!(is_below(dir, path), expected, "{path:?} below {dir:?}");
        }
    }
}
