//! Depth-first iteration over everything below a directory, without allocating, at any
//! depth.
//!
//! The walk keeps a slice iterator for each open level, but only for the deepest
//! [`CACHED`] levels, in a ring indexed by level. When it climbs past the shallowest
//! cached level it rebuilds the iterators by descending again from the top, steered by
//! how many entries it has yielded and how many entries each `Dir` holds below it
//! (counted once by `Dir::new`). So a tree at most `CACHED` levels deep costs O(1) per
//! entry, and a deeper one adds, each time the walk climbs `CACHED` levels, one descent
//! costing the positions of the current ancestors within their directories.

use core::fmt;
use core::iter::FusedIterator;
use core::slice;

use crate::DirEntry;

/// How many levels keep their iterator; deeper walks rebuild the shallower ones.
const CACHED: usize = 16;

/// Every entry below a directory, depth first, each directory just before its own
/// entries; made by [`Dir::walk`](crate::Dir::walk).
///
/// It allocates nothing and handles any depth. Up to 16 levels deep each step costs
/// O(1); below that, climbing back up now and then costs a descent from the top.
///
/// ```
/// use trove::{Dir, DirEntry, File};
///
/// static TREE: Dir = Dir::new("", &[
///     DirEntry::Dir(Dir::new("a", &[DirEntry::Dir(Dir::new("a/b", &[]))])),
///     DirEntry::File(File::new("c", b"")),
/// ]);
/// let walk = TREE.walk();
/// assert_eq!(walk.len(), 3);
/// let dirs: Vec<&str> = walk.filter_map(DirEntry::as_dir).map(Dir::path).collect();
/// assert_eq!(dirs, ["a", "a/b"]);
/// ```
#[derive(Clone)]
pub struct Walk<'a> {
    /// The entries of the directory being walked.
    top: &'a [DirEntry<'a>],
    /// Entries yielded so far, which is the walk-order position of the next one.
    yielded: usize,
    /// Entries below the walked directory.
    total: usize,
    /// Level `l`'s iterator is at `levels[l % CACHED]` while that level is cached.
    levels: [slice::Iter<'a, DirEntry<'a>>; CACHED],
    /// Open levels, the top one included; 0 once the walk is over.
    depth: usize,
    /// How many of the deepest open levels have their iterator in `levels`.
    cached: usize,
}

impl<'a> Walk<'a> {
    pub(crate) fn new(top: &'a [DirEntry<'a>], total: usize) -> Self {
        let mut levels = core::array::from_fn(|_| <&[DirEntry]>::default().iter());
        levels[0] = top.iter();
        Walk {
            top,
            yielded: 0,
            total,
            levels,
            depth: 1,
            cached: 1,
        }
    }

    fn open(&mut self, entries: &'a [DirEntry<'a>]) {
        self.levels[self.depth % CACHED] = entries.iter();
        self.depth += 1;
        self.cached = (self.cached + 1).min(CACHED);
    }

    /// Rebuilds the iterators of the deepest open levels by descending from the top to
    /// the last entry yielded: each open level resumes just after that entry's ancestor
    /// (or the entry itself) on that level.
    fn rebuild(&mut self) {
        if self.descend_to_last().is_none() {
            // Only entry counts that disagree with the entries could get here, and
            // `Dir::new` computes both; end the walk rather than loop.
            self.depth = 0;
        }
    }

    fn descend_to_last(&mut self) -> Option<()> {
        let last = self.yielded.checked_sub(1)?;
        let mut entries = self.top;
        // Walk-order position of `entries[0]`.
        let mut first = 0;
        for level in 0..self.depth {
            let (index, at) = locate(entries, first, last)?;
            if level + CACHED >= self.depth {
                self.levels[level % CACHED] = entries[index + 1..].iter();
            }
            if level + 1 < self.depth {
                entries = entries[index].as_dir()?.entries();
                first = at + 1;
            }
        }
        self.cached = self.depth.min(CACHED);
        Some(())
    }
}

/// The index in `entries` of the entry whose subtree holds walk-order position
/// `target`, and that entry's own position, when `entries[0]` is at position `first`.
fn locate(entries: &[DirEntry<'_>], first: usize, target: usize) -> Option<(usize, usize)> {
    let mut at = first;
    for (index, entry) in entries.iter().enumerate() {
        let next = at.saturating_add(entry.descendants()).saturating_add(1);
        if target < next {
            return Some((index, at));
        }
        at = next;
    }
    None
}

impl<'a> Iterator for Walk<'a> {
    type Item = &'a DirEntry<'a>;

    fn next(&mut self) -> Option<Self::Item> {
        while self.depth > 0 {
            if self.cached == 0 {
                self.rebuild();
                continue;
            }
            let Some(entry) = self.levels[(self.depth - 1) % CACHED].next() else {
                self.depth -= 1;
                self.cached -= 1;
                continue;
            };
            self.yielded += 1;
            if let DirEntry::Dir(dir) = entry {
                if !dir.entries().is_empty() {
                    self.open(dir.entries());
                }
            }
            return Some(entry);
        }
        None
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        let left = if self.depth == 0 {
            0
        } else {
            self.total.saturating_sub(self.yielded)
        };
        (left, Some(left))
    }
}

impl ExactSizeIterator for Walk<'_> {}

impl FusedIterator for Walk<'_> {}

impl fmt::Debug for Walk<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Walk")
            .field("yielded", &self.yielded)
            .field("remaining", &self.len())
            .field("depth", &self.depth)
            .finish()
    }
}
