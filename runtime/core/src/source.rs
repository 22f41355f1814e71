//! Where a tree comes from: the binary, or (with the feature `live`) the
//! directory on disk, read while the program runs. See the module
//! [`live`](crate::live).

use core::fmt;

use crate::{Dir, SourceError};

/// A tree that comes either from the binary or from the disk; made by
/// `trove::source!("$CARGO_MANIFEST_DIR/assets")`, read through
/// [`snapshot`](Source::snapshot).
///
/// ```
/// use trove::{Dir, DirEntry, File, Source};
///
/// // What `trove::source!` gives in a build without the feature `live`.
/// static TREE: Source = Source::embedded(&Dir::new("", &[DirEntry::File(File::new("a.txt", b"alpha"))]));
///
/// let snapshot = TREE.snapshot()?;
/// let tree: &Dir = snapshot.dir();
/// assert_eq!(tree.file("a.txt").map(File::contents), Some(&b"alpha"[..]));
/// # Ok::<(), trove::SourceError>(())
/// ```
pub struct Source {
    kind: SourceKind,
}

/// What `trove::__root_with_patterns!` gives: the root as resolved and made
/// absolute, the exclude patterns and the include patterns.
#[cfg(feature = "live")]
type LiveWithPatterns = (
    (&'static str, &'static [u8]),
    &'static [&'static str],
    &'static [&'static str],
);

enum SourceKind {
    Embedded(&'static Dir<'static>),
    #[cfg(feature = "live")]
    Live(crate::live::LiveTree),
}

impl Source {
    /// A source that always gives `dir`: what `trove::source!` makes in a
    /// build without the feature `live`.
    ///
    /// ```
    /// static TREE: trove::Dir = trove::Dir::new("", &[]);
    /// static SOURCE: trove::Source = trove::Source::embedded(&TREE);
    /// assert!(!SOURCE.is_live());
    /// assert_eq!(*SOURCE.snapshot().unwrap().dir(), TREE);
    /// ```
    pub const fn embedded(dir: &'static Dir<'static>) -> Source {
        Source {
            kind: SourceKind::Embedded(dir),
        }
    }

    /// A source that reads the directory at `root` (as resolved, and made
    /// absolute) while the program runs: what `trove::source!` makes with
    /// the feature `live`.
    #[cfg(feature = "live")]
    #[doc(hidden)]
    pub const fn live(root: (&'static str, &'static [u8])) -> Source {
        Source {
            kind: SourceKind::Live(crate::live::LiveTree::new(
                root,
                crate::live::Patterns::NONE,
            )),
        }
    }

    /// A source that reads the part of the directory at `root` that the
    /// exclude and include patterns choose, as `trove_filtered!` would embed
    /// it: what `trove::source!` with patterns makes with the feature `live`.
    #[cfg(feature = "live")]
    #[doc(hidden)]
    pub const fn live_with_patterns((root, exclude, include): LiveWithPatterns) -> Source {
        Source {
            kind: SourceKind::Live(crate::live::LiveTree::new(
                root,
                crate::live::Patterns::new(exclude, include),
            )),
        }
    }

    /// Whether the tree is read from disk while the program runs.
    pub fn is_live(&self) -> bool {
        !matches!(self.kind, SourceKind::Embedded(_))
    }

    /// The tree as it is now: the embedded one, which never fails; or, live,
    /// what `trove!` would embed at this moment, or the message it would
    /// print for it. See the module [`live`](crate::live) for how fresh and
    /// what it costs.
    pub fn snapshot(&self) -> Result<Snapshot, SourceError> {
        match &self.kind {
            SourceKind::Embedded(dir) => Ok(Snapshot {
                kind: SnapshotKind::Embedded(dir),
            }),
            #[cfg(feature = "live")]
            SourceKind::Live(live) => live.current().map(|tree| Snapshot {
                kind: SnapshotKind::Live(tree),
            }),
        }
    }
}

impl fmt::Debug for Source {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match &self.kind {
            SourceKind::Embedded(dir) => f.debug_tuple("Embedded").field(&dir.path()).finish(),
            #[cfg(feature = "live")]
            SourceKind::Live(live) => f.debug_tuple("Live").field(&live.root()).finish(),
        }
    }
}

/// One version of a [`Source`]'s tree, kept as it was for as long as the
/// snapshot lives. Cloning it is cheap and shares the tree.
#[derive(Clone)]
pub struct Snapshot {
    kind: SnapshotKind,
}

#[derive(Clone)]
enum SnapshotKind {
    Embedded(&'static Dir<'static>),
    #[cfg(feature = "live")]
    Live(std::sync::Arc<crate::live::OwnedTree>),
}

impl Snapshot {
    /// The tree's root, with every method of [`Dir`]; what it holds borrows
    /// from the snapshot.
    pub fn dir(&self) -> &Dir<'_> {
        match &self.kind {
            SnapshotKind::Embedded(dir) => dir,
            #[cfg(feature = "live")]
            SnapshotKind::Live(tree) => tree.dir(),
        }
    }

    /// Whether both snapshots hold the very same tree: true for snapshots of
    /// one source between which nothing changed on disk, and for every two of
    /// an embedded one. What is built from a snapshot (a responder, an index)
    /// need not be built again while this holds.
    pub fn same_tree(&self, other: &Snapshot) -> bool {
        match (&self.kind, &other.kind) {
            (SnapshotKind::Embedded(a), SnapshotKind::Embedded(b)) => core::ptr::eq(*a, *b),
            #[cfg(feature = "live")]
            (SnapshotKind::Live(a), SnapshotKind::Live(b)) => std::sync::Arc::ptr_eq(a, b),
            #[cfg(feature = "live")]
            _ => false,
        }
    }

    /// Whether the tree is the one in the binary.
    #[cfg(all(feature = "respond", feature = "std"))]
    pub(crate) fn is_embedded(&self) -> bool {
        matches!(self.kind, SnapshotKind::Embedded(_))
    }

    /// The number of this snapshot's tree among its source's trees: `0` for
    /// an embedded one; live, `1` for the first tree read and one more each
    /// time the tree on disk changed. Two snapshots of one source with the
    /// same generation hold the same tree ([`same_tree`](Snapshot::same_tree)),
    /// and a later generation is a later tree; a number is cheap to keep or
    /// send (to a page that asks whether the tree changed since it loaded).
    pub fn generation(&self) -> u64 {
        match &self.kind {
            SnapshotKind::Embedded(_) => 0,
            #[cfg(feature = "live")]
            SnapshotKind::Live(tree) => tree.generation(),
        }
    }

    /// The root with a lifetime of the caller's choosing, for a value built
    /// from the tree and kept beside this snapshot.
    ///
    /// # Safety
    /// The caller keeps this snapshot (or a clone) alive for as long as it
    /// uses the result or anything reached from it.
    #[cfg(all(feature = "respond", feature = "std"))]
    pub(crate) unsafe fn dir_unbounded<'t>(&self) -> &'t Dir<'t> {
        match &self.kind {
            SnapshotKind::Embedded(dir) => dir,
            // SAFETY: as the caller promises.
            #[cfg(feature = "live")]
            SnapshotKind::Live(tree) => unsafe { tree.dir_unbounded() },
        }
    }
}

impl fmt::Debug for Snapshot {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Snapshot").field(self.dir()).finish()
    }
}
