//! The two counts `Dir::new` takes of a directory's entries, once, so that walks and
//! lookups can rely on them without looking at every entry again: how many entries lie
//! below it, and how many of its first entries are in byte order.
//!
//! `Dir::new` runs in the compiler's constant evaluator for every directory `trove!`
//! embeds, where each statement costs thousands of machine instructions, so this reads
//! as little as it can: no path at all in small directories, and in large ones only the
//! bytes up to where neighbouring names first differ.

use crate::path_prefix::below_start;
use crate::DirEntry;

/// Directories with fewer entries are scanned by lookups, so their order is not checked.
pub(crate) const BISECT_FROM: usize = 16;

/// What `Dir::new` counts in a directory and everything below it.
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub(crate) struct Counts {
    /// How many entries lie anywhere below the directory.
    pub(crate) descendants: usize,
    /// How many of the directory's first entries have their paths in unsigned byte
    /// order (equal neighbours allowed), so that lookups may bisect them; 0 when that
    /// is fewer than [`BISECT_FROM`]. A name holding `\` or invalid UTF-8 can put its
    /// path out of order; the entries from there on are scanned.
    pub(crate) ordered: usize,
}

impl Counts {
    /// Counts the directory at `path` holding `entries`, whose own subdirectories
    /// already carry their counts.
    pub(crate) const fn of(path: &str, entries: &[DirEntry<'_>]) -> Counts {
        let ordered = if entries.len() < BISECT_FROM {
            0
        } else {
            ordered_prefix(path, entries)
        };
        Counts {
            descendants: descendants(entries),
            ordered: if ordered < BISECT_FROM { 0 } else { ordered },
        }
    }
}

const fn descendants(entries: &[DirEntry<'_>]) -> usize {
    let count = entries.len();
    let mut total = count;
    let mut i = 0;
    while i < count {
        if let DirEntry::Dir(dir) = &entries[i] {
            total += dir.counts.descendants;
        }
        i += 1;
    }
    total
}

/// How many leading entries have their paths in byte order. Paths below a directory
/// share its path and `/`, so comparing starts after them.
///
/// This is the costliest part of `Dir::new` in the evaluator: it adds about 30% to
/// what the compiler spends on each entry of a large directory with typical names, and
/// up to about 70% where neighbouring names share long prefixes (numbered files). A
/// plain loop over bytes measured cheaper there than unrolled rounds or reads of eight
/// bytes at a time.
const fn ordered_prefix(path: &str, entries: &[DirEntry<'_>]) -> usize {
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
        while at < end && previous[at] == child[at] {
            at += 1;
        }
        let before = if at < end {
            previous[at] < child[at]
        } else {
            previous_len <= child_len
        };
        if i > 0 && !before {
            return i;
        }
        previous = child;
        previous_len = child_len;
        i += 1;
    }
    count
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
    fn ordered_follows_the_byte_order_of_paths_not_names() {
        // (names after the fillers, how many of those stay in order)
        let cases: &[(&[&str], usize)] = &[
            (&["x.b", "x0", "xa"], 3),
            // names `x.b`, `x0`, `x\b` in name order: the escaped `\` sorts before `0`
            (&["x.b", "x0", "x/b", "xa"], 2),
            (&["x.b", "x/b", "x0"], 3),
            // names `x\x80` and `x\xc3\xa9` (é): U+FFFD sorts after é
            (&["x\u{fffd}", "x\u{e9}"], 1),
            (&["x\u{e9}", "x\u{fffd}"], 2),
            (&["y", "y"], 2),
            (&["y", "x"], 1),
            (&["yy", "y"], 1),
            (&["y", "yy"], 2),
            (&["\u{7f}", "\u{80}"], 2),
            // differences after long shared prefixes
            (&["abcdefgh", "abcdefgi"], 2),
            (&["abcdefgi", "abcdefgh"], 1),
            (&["abcdefgh", "abcXefgh"], 1),
            (&["abcdefg", "abcdefgh"], 2),
            (&["abcdefghi", "abcdefgh"], 1),
            (&["0123456789abcdefX", "0123456789abcdefY"], 2),
            (&["0123456789abcdeY", "0123456789abcdeX"], 1),
        ];
        for &(tail, in_order) in cases {
            let fillers = BISECT_FROM;
            let dir = dir_of(fillers + tail.len(), tail);
            assert_eq!(dir.counts.ordered, fillers + in_order, "{tail:?}");
        }
    }

    #[test]
    fn too_few_entries_in_order_are_left_to_scans() {
        assert_eq!(dir_of(BISECT_FROM - 1, &[]).counts.ordered, 0);
        assert_eq!(dir_of(BISECT_FROM, &[]).counts.ordered, BISECT_FROM);
        // the order breaks before enough entries are in it
        let early = dir_of(BISECT_FROM + 1, &["~", "a", "b"]);
        assert_eq!(early.counts.ordered, 0);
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
        assert_eq!(TREE.counts.descendants, 6);
    }
}
