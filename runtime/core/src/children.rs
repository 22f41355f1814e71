//! Iterators over the direct files or the direct subdirectories of a directory.

use core::fmt;
use core::iter::FusedIterator;
use core::slice;

use crate::{Dir, DirEntry, File};

/// The direct entries of a directory that are of one kind, in stored order.
///
/// Use it as [`Files`] (made by [`Dir::files`]) or [`Subdirs`] (made by
/// [`Dir::subdirs`]).
///
/// ```
/// use trove::{Dir, DirEntry, File};
///
/// static DIR: Dir = Dir::new("", &[
///     DirEntry::File(File::new("a", b"")),
///     DirEntry::Dir(Dir::new("d", &[])),
///     DirEntry::File(File::new("b", b"")),
/// ]);
/// let mut files = DIR.files();
/// assert_eq!(files.next_back().map(File::path), Some("b"));
/// assert_eq!(files.next().map(File::path), Some("a"));
/// assert!(files.next().is_none());
/// ```
pub struct Children<'a, T> {
    entries: slice::Iter<'a, DirEntry<'a>>,
    pick: fn(&'a DirEntry<'a>) -> Option<&'a T>,
}

/// The files directly inside a directory; made by [`Dir::files`].
pub type Files<'a> = Children<'a, File<'a>>;

/// The directories directly inside a directory; made by [`Dir::subdirs`].
pub type Subdirs<'a> = Children<'a, Dir<'a>>;

impl<'a> Files<'a> {
    pub(crate) fn new(entries: &'a [DirEntry<'a>]) -> Self {
        Children {
            entries: entries.iter(),
            pick: DirEntry::as_file,
        }
    }
}

impl<'a> Subdirs<'a> {
    pub(crate) fn new(entries: &'a [DirEntry<'a>]) -> Self {
        Children {
            entries: entries.iter(),
            pick: DirEntry::as_dir,
        }
    }
}

impl<'a, T> Iterator for Children<'a, T> {
    type Item = &'a T;

    fn next(&mut self) -> Option<Self::Item> {
        self.entries.find_map(self.pick)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (0, Some(self.entries.len()))
    }
}

impl<T> DoubleEndedIterator for Children<'_, T> {
    fn next_back(&mut self) -> Option<Self::Item> {
        self.entries.by_ref().rev().find_map(self.pick)
    }
}

impl<T> FusedIterator for Children<'_, T> {}

impl<T> Clone for Children<'_, T> {
    fn clone(&self) -> Self {
        Children {
            entries: self.entries.clone(),
            pick: self.pick,
        }
    }
}

impl<T> fmt::Debug for Children<'_, T> {
    // The remaining entries could be whole subtrees; their number is what helps.
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Children")
            .field("unvisited_entries", &self.entries.len())
            .finish()
    }
}
