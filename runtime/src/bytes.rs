//! Comparisons of path texts, some of which run in constant evaluation.
//!
//! `Dir::new` runs at compile time for every directory `trove!` embeds, and the
//! compiler's constant evaluator charges for every loop round and every byte read, so
//! the `const` functions here look at as few bytes as they can.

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

/// Whether `a` sorts before `b` or equals it in unsigned byte order, given that their
/// first `from` bytes are equal.
///
/// The evaluator charges for statements, calls and loop rounds, so equal bytes are
/// skipped eight a round and the first difference is then narrowed down without a loop.
pub(crate) const fn le_from(a: &[u8], b: &[u8], from: usize) -> bool {
    let (a_len, b_len) = (a.len(), b.len());
    let end = if a_len < b_len { a_len } else { b_len };
    let mut i = from;
    while i + 8 <= end
        && a[i] == b[i]
        && a[i + 1] == b[i + 1]
        && a[i + 2] == b[i + 2]
        && a[i + 3] == b[i + 3]
        && a[i + 4] == b[i + 4]
        && a[i + 5] == b[i + 5]
        && a[i + 6] == b[i + 6]
        && a[i + 7] == b[i + 7]
    {
        i += 8;
    }
    // The first difference, if any, lies in the next eight bytes: halve that range.
    if i + 4 <= end
        && a[i] == b[i]
        && a[i + 1] == b[i + 1]
        && a[i + 2] == b[i + 2]
        && a[i + 3] == b[i + 3]
    {
        i += 4;
    }
    if i + 2 <= end && a[i] == b[i] && a[i + 1] == b[i + 1] {
        i += 2;
    }
    if i < end && a[i] == b[i] {
        i += 1;
    }
    if i < end {
        a[i] < b[i]
    } else {
        a_len <= b_len
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn le_from_is_unsigned_byte_order() {
        let cases: &[(&[u8], &[u8], usize, bool)] = &[
            (b"a", b"b", 0, true),
            (b"b", b"a", 0, false),
            (b"a", b"a", 0, true),
            (b"a", b"ab", 0, true),
            (b"ab", b"a", 0, false),
            (b"\x7f", b"\x80", 0, true),
            (b"\xff", b"\x80", 0, false),
            // differences inside and after a four-byte round
            (b"abcdefgh", b"abcdefgi", 0, true),
            (b"abcdefgi", b"abcdefgh", 0, false),
            (b"abcXefgh", b"abcdefgh", 0, true),
            (b"abcdefgh", b"abcdefgh", 0, true),
            (b"abcdefg", b"abcdefgh", 0, true),
            (b"abcdefghi", b"abcdefgh", 0, false),
            (b"0123456789abcdefX", b"0123456789abcdefY", 0, true),
            (b"0123456789abcdeY", b"0123456789abcdeX", 0, false),
            (b"0123456789ab", b"0123456789a", 0, false),
            (b"0123456789a", b"0123456789ab", 0, true),
            // bytes before `from` are not looked at
            (b"zb", b"ac", 1, true),
            (b"x", b"y", 1, true),
        ];
        for &(a, b, from, expected) in cases {
            assert_eq!(le_from(a, b, from), expected, "{a:?} <= {b:?} from {from}");
        }
    }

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
