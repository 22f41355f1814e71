//! What `Dir::new` learns about a directory's entries, once, so that walks and lookups
//! can rely on it without looking at every entry again.
//!
//! `Dir::new` runs in the compiler's constant evaluator for every directory `trove!`
//! embeds, where each statement costs thousands of machine instructions, so this reads
//! as little as it can: no path at all in small directories, and in large ones only the
//! bytes up to where neighbouring names first differ.

use crate::bytes::below_start;
use crate::DirEntry;

/// Directories with fewer entries are scanned by lookups, so their order is not checked.
pub(crate) const BISECT_FROM: usize = 16;

/// Facts about a directory and everything below it.
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub(crate) struct Shape {
    /// How many entries lie anywhere below the directory.
    pub(crate) descendants: usize,
    /// The directory has at least [`BISECT_FROM`] entries and their paths are in
    /// unsigned byte order (equal neighbours allowed), so lookups may bisect them.
    pub(crate) sorted: bool,
}

impl Shape {
    /// Works out the shape of the directory at `path` holding `entries`, whose own
    /// subdirectories already carry their shapes.
    pub(crate) const fn of(path: &str, entries: &[DirEntry<'_>]) -> Shape {
        Shape {
            descendants: descendants(entries),
            sorted: entries.len() >= BISECT_FROM && paths_in_order(path, entries),
        }
    }
}

const fn descendants(entries: &[DirEntry<'_>]) -> usize {
    let count = entries.len();
    let mut total = count;
    let mut i = 0;
    while i < count {
        if let DirEntry::Dir(dir) = &entries[i] {
            total += dir.shape.descendants;
        }
        i += 1;
    }
    total
}

/// Whether the entries' paths are in byte order. Paths below a directory share its
/// path and `/`, so comparing starts after them.
///
/// This is the costliest part of `Dir::new` in the evaluator: for typical names it adds
/// about a third to what the compiler spends on each entry of a large directory. Equal
/// bytes are skipped four a round because the compiler stops an evaluation (lint
/// `long_running_const_eval`) after some two million loop rounds and calls, and
/// numbered names share long prefixes; that costs a few percent more than a plain loop,
/// which in turn measured cheaper than reading eight bytes at a time.
const fn paths_in_order(path: &str, entries: &[DirEntry<'_>]) -> bool {
    let from = below_start(path.as_bytes());
    let count = entries.len();
    let mut previous: &[u8] = &[];
    let mut previous_len = 0;
    let mut i = 0;
    while i < count {
        let child = match &entries[i] {
            DirEntry::Dir(dir) => dir.path,
            DirEntry::File(file) => file.path,
        }
        .as_bytes();
        let child_len = child.len();
        let end = if previous_len < child_len {
            previous_len
        } else {
            child_len
        };
        let mut at = from;
        while at + 4 <= end
            && previous[at] == child[at]
            && previous[at + 1] == child[at + 1]
            && previous[at + 2] == child[at + 2]
            && previous[at + 3] == child[at + 3]
        {
            at += 4;
        }
        while at < end && previous[at] == child[at] {
            at += 1;
        }
        let before = if at < end {
            previous[at] < child[at]
        } else {
            previous_len <= child_len
        };
        if i > 0 && !before {
            return false;
        }
        previous = child;
        previous_len = child_len;
        i += 1;
    }
    true
}

#[cfg(test)]
mod tests {
    use super::BISECT_FROM;
    use crate::{Dir, DirEntry, File};

    const fn file(path: &'static str) -> DirEntry<'static> {
        DirEntry::File(File::new(path, b""))
    }

    /// A directory `d` of `len` files whose names end with `tail`, after fillers that
    /// sort before every name used here.
    fn dir_of(len: usize, tail: &[&str]) -> Dir<'static> {
        let names = (0..len - tail.len())
            .map(|i| format!("!{i:02}"))
            .chain(tail.iter().map(|name| name.to_string()));
        let entries: Vec<DirEntry<'static>> = names
            .map(|name| file(Box::leak(format!("d/{name}").into_boxed_str())))
            .collect();
        Dir::new("d", Box::leak(entries.into_boxed_slice()))
    }

    #[test]
    fn sorted_follows_the_byte_order_of_paths_not_names() {
        let cases: &[(&[&str], bool)] = &[
            (&["x.b", "x0", "xa"], true),
            // names `x.b`, `x0`, `x\b` in name order: the escaped `\` sorts before `0`
            (&["x.b", "x0", "x/b"], false),
            (&["x.b", "x/b", "x0"], true),
            // names `x\x80` and `x\xc3\xa9` (é): U+FFFD sorts after é
            (&["x\u{fffd}", "x\u{e9}"], false),
            (&["x\u{e9}", "x\u{fffd}"], true),
            (&["y", "y"], true),
            (&["y", "x"], false),
            (&["yy", "y"], false),
            (&["y", "yy"], true),
            (&["\u{7f}", "\u{80}"], true),
            // differences after long shared prefixes
            (&["abcdefgh", "abcdefgi"], true),
            (&["abcdefgi", "abcdefgh"], false),
            (&["abcdefgh", "abcXefgh"], false),
            (&["abcdefg", "abcdefgh"], true),
            (&["abcdefghi", "abcdefgh"], false),
            (&["0123456789abcdefX", "0123456789abcdefY"], true),
            (&["0123456789abcdeY", "0123456789abcdeX"], false),
        ];
        for &(tail, expected) in cases {
            let dir = dir_of(BISECT_FROM, tail);
            assert_eq!(dir.shape.sorted, expected, "{tail:?}");
        }
    }

    #[test]
    fn small_directories_are_left_to_scans() {
        assert!(!dir_of(BISECT_FROM - 1, &[]).shape.sorted);
        assert!(dir_of(BISECT_FROM, &[]).shape.sorted);
    }

    #[test]
    fn descendants_count_every_level() {
        static TREE: Dir = Dir::new(
            "",
            &[
                file("a"),
                DirEntry::Dir(Dir::new(
                    "d",
                    &[
                        file("d/x"),
                        DirEntry::Dir(Dir::new("d/e", &[file("d/e/y")])),
                    ],
                )),
                DirEntry::Dir(Dir::new("f", &[])),
            ],
        );
        assert_eq!(TREE.shape.descendants, 6);
    }
}
