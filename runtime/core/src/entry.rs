//! One entry of a directory: a subdirectory or a file.

use crate::{Dir, File};

/// An entry of a [`Dir`]: either a subdirectory or a file.
///
/// ```
/// use trove::{Dir, DirEntry, File};
///
/// static ENTRIES: [DirEntry; 2] = [
///     DirEntry::File(File::new("a.txt", b"a")),
///     DirEntry::Dir(Dir::new("sub", &[])),
/// ];
/// let paths: Vec<&str> = ENTRIES.iter().map(DirEntry::path).collect();
/// assert_eq!(paths, ["a.txt", "sub"]);
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum DirEntry<'a> {
    /// A subdirectory.
    Dir(Dir<'a>),
    /// A file.
    File(File<'a>),
}

impl<'a> DirEntry<'a> {
    /// The entry's path relative to the root of the tree, `/`-separated.
    ///
    /// ```
    /// let entry = trove::DirEntry::File(trove::File::new("sub/b.bin", b""));
    /// assert_eq!(entry.path(), "sub/b.bin");
    /// ```
    pub const fn path(&self) -> &'a str {
        match self {
            DirEntry::Dir(d) => d.path(),
            DirEntry::File(f) => f.path(),
        }
    }

    /// The entry's own name: the last component of its path.
    ///
    /// ```
    /// let entry = trove::DirEntry::File(trove::File::new("sub/b.bin", b""));
    /// assert_eq!(entry.name(), "b.bin");
    /// ```
    pub const fn name(&self) -> &'a str {
        match self {
            DirEntry::Dir(d) => d.name(),
            DirEntry::File(f) => f.name(),
        }
    }

    /// Whether this entry is a file.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// assert!(DirEntry::File(File::new("a.txt", b"")).is_file());
    /// assert!(!DirEntry::Dir(Dir::new("sub", &[])).is_file());
    /// ```
    pub const fn is_file(&self) -> bool {
        matches!(self, DirEntry::File(_))
    }

    /// Whether this entry is a directory.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// assert!(DirEntry::Dir(Dir::new("sub", &[])).is_dir());
    /// assert!(!DirEntry::File(File::new("a.txt", b"")).is_dir());
    /// ```
    pub const fn is_dir(&self) -> bool {
        matches!(self, DirEntry::Dir(_))
    }

    /// The file, if this entry is one.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// let file = DirEntry::File(File::new("a.txt", b"a"));
    /// assert_eq!(file.as_file().map(File::contents), Some(&b"a"[..]));
    /// assert!(DirEntry::Dir(Dir::new("sub", &[])).as_file().is_none());
    /// ```
    pub const fn as_file(&self) -> Option<&File<'a>> {
        match self {
            DirEntry::File(f) => Some(f),
            DirEntry::Dir(_) => None,
        }
    }

    /// The directory, if this entry is one.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// let dir = DirEntry::Dir(Dir::new("sub", &[]));
    /// assert_eq!(dir.as_dir().map(Dir::path), Some("sub"));
    /// assert!(DirEntry::File(File::new("a.txt", b"")).as_dir().is_none());
    /// ```
    pub const fn as_dir(&self) -> Option<&Dir<'a>> {
        match self {
            DirEntry::Dir(d) => Some(d),
            DirEntry::File(_) => None,
        }
    }

    /// How many entries lie below this one: none for a file.
    pub(crate) const fn descendants(&self) -> usize {
        match self {
            DirEntry::Dir(d) => d.counts.descendants,
            DirEntry::File(_) => 0,
        }
    }
}
