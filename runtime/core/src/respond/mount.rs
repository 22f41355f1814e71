//! The prefix under which a responder serves its tree, such as `/static/`.
//!
//! Targets are compared with the prefix decoded, as lookups compare them with the
//! tree's paths, so `/st%61tic/a.css` is under `/static/` too.

use alloc::boxed::Box;
use alloc::string::String;

use super::target::Decoded;

/// Where a path (percent-encoded, without its leading `/`) lies against the prefix.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum Place<'r> {
    /// Below the prefix: the encoded rest of the path after the prefix and its `/`.
    Below(&'r [u8]),
    /// The prefix itself without its trailing `/`, which a directory redirects to.
    Prefix,
    Outside,
}

/// A prefix: its segments joined by `/`, with no `/` at either end; empty for none.
#[derive(Clone, Debug, Default)]
pub(crate) struct Mount(Box<str>);

impl Mount {
    /// The mount for `prefix` (`/static/`, `static` or `/a/b`), or `None` when a
    /// segment is empty, `.` or `..`, which no request target could match.
    pub(crate) fn new(prefix: &str) -> Option<Mount> {
        let trimmed = prefix.strip_prefix('/').unwrap_or(prefix);
        let trimmed = trimmed.strip_suffix('/').unwrap_or(trimmed);
        if trimmed.is_empty() {
            return Some(Mount::default());
        }
        let mut joined = String::new();
        for segment in trimmed.split('/') {
            if matches!(segment, "" | "." | "..") {
                return None;
            }
            if !joined.is_empty() {
                joined.push('/');
            }
            joined.push_str(segment);
        }
        Some(Mount(joined.into_boxed_str()))
    }

    /// The prefix's segments joined by `/`, with no `/` at either end.
    #[cfg(feature = "live")]
    pub(crate) fn as_str(&self) -> &str {
        &self.0
    }

    /// Whether there is no prefix: the tree is served from `/`.
    pub(crate) fn is_root(&self) -> bool {
        self.0.is_empty()
    }

    pub(crate) fn place<'r>(&self, path: &'r [u8]) -> Place<'r> {
        if self.is_root() {
            return Place::Below(path);
        }
        let mut decoded = Decoded::checked(path);
        for &expected in self.0.as_bytes() {
            if decoded.next() != Some(Some(expected)) {
                return Place::Outside;
            }
        }
        match decoded.next() {
            None => Place::Prefix,
            Some(Some(b'/')) => Place::Below(decoded.rest()),
            Some(_) => Place::Outside,
        }
    }
}

#[cfg(test)]
mod tests {
    use super::{Mount, Place};

    #[test]
    fn prefixes_are_matched_decoded_and_by_whole_segments() {
        let mount = Mount::new("/static/").unwrap();
        let cases: &[(&[u8], Place)] = &[
            (b"static/a.css", Place::Below(b"a.css")),
            (b"static/", Place::Below(b"")),
            (b"st%61tic%2Fa.css", Place::Below(b"a.css")),
            (b"static", Place::Prefix),
            (b"statics/a.css", Place::Outside),
            (b"stat", Place::Outside),
            (b"", Place::Outside),
            (b"other/static/a.css", Place::Outside),
        ];
        for &(path, expected) in cases {
            assert_eq!(mount.place(path), expected, "{:?}", path.escape_ascii());
        }
        assert_eq!(
            Mount::new("a/b").unwrap().place(b"a/b/c"),
            Place::Below(b"c")
        );
        assert_eq!(Mount::new("/").unwrap().place(b"x"), Place::Below(b"x"));
        for bad in ["a//b", "/./", "a/../b"] {
            assert!(Mount::new(bad).is_none(), "{bad}");
        }
    }
}
