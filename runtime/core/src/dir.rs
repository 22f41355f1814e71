//! Embedded directories and the ways to reach what is inside them.

use core::fmt;

use crate::children::{Files, Subdirs};
use crate::counts::Counts;
use crate::glob::{Glob, PatternError};
use crate::lookup::{find, KindFilter};
use crate::name::name_of;
use crate::walk::Walk;
use crate::{DirEntry, File};

/// A directory embedded in a tree: its path and its entries, in the byte order of their
/// file names.
///
/// `Dir` only borrows its entries, so it is `Copy`. Two directories are equal when their
/// paths and all their entries are.
///
/// ```
/// use trove::{Dir, DirEntry, File};
///
/// static TREE: Dir = Dir::new("", &[
///     DirEntry::File(File::new("a.txt", b"alpha")),
///     DirEntry::Dir(Dir::new("sub", &[DirEntry::File(File::new("sub/b.txt", b"beta"))])),
/// ]);
///
/// assert_eq!(TREE.file("sub/b.txt").and_then(File::text), Some("beta"));
/// assert_eq!(TREE.walk().count(), 3);
/// ```
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub struct Dir<'a> {
    pub(crate) path: &'a str,
    entries: &'a [DirEntry<'a>],
    pub(crate) counts: Counts,
}

impl<'a> Dir<'a> {
    /// Makes a directory entry; `path` is relative to the root of the tree (empty for
    /// the root itself) and `entries` are the directory's direct entries.
    ///
    /// This is what `trove!` expands to, and it runs in constant evaluation, so a tree
    /// can live in a `static` or a `const`.
    ///
    /// Lookups rely on the paths being those of one tree, as `trove!` makes them: each
    /// entry's path is its directory's path, a `/` and its name (directly below the root,
    /// its name alone), and names are not empty. In a tree built by hand that breaks
    /// this, [`walk`](Dir::walk) still yields every entry, but lookups may miss some.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// const EMPTY: Dir = Dir::new("empty", &[]);
    /// static ROOT: Dir = Dir::new("", &[
    ///     DirEntry::Dir(EMPTY),
    ///     DirEntry::File(File::new("notes.txt", b"...")),
    /// ]);
    /// assert_eq!(ROOT.entries().len(), 2);
    /// ```
    pub const fn new(path: &'a str, entries: &'a [DirEntry<'a>]) -> Dir<'a> {
        Dir {
            path,
            entries,
            counts: Counts::of(path, entries),
        }
    }

    /// The directory's path relative to the root of the tree, `/`-separated; empty for
    /// the root.
    ///
    /// ```
    /// assert_eq!(trove::Dir::new("", &[]).path(), "");
    /// assert_eq!(trove::Dir::new("img/icons", &[]).path(), "img/icons");
    /// ```
    pub const fn path(&self) -> &'a str {
        self.path
    }

    /// The directory's own name: the last component of its path, empty for the root.
    ///
    /// ```
    /// assert_eq!(trove::Dir::new("", &[]).name(), "");
    /// assert_eq!(trove::Dir::new("img/icons", &[]).name(), "icons");
    /// ```
    pub const fn name(&self) -> &'a str {
        name_of(self.path)
    }

    /// The directory's direct entries, in the byte order of their file names.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static DIR: Dir = Dir::new("", &[DirEntry::File(File::new("a", b""))]);
    /// assert_eq!(DIR.entries()[0].path(), "a");
    /// ```
    pub const fn entries(&self) -> &'a [DirEntry<'a>] {
        self.entries
    }

    /// The direct entries that are files, in stored order.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static DIR: Dir = Dir::new("", &[
    ///     DirEntry::File(File::new("a", b"")),
    ///     DirEntry::Dir(Dir::new("d", &[DirEntry::File(File::new("d/x", b""))])),
    ///     DirEntry::File(File::new("z", b"")),
    /// ]);
    /// let files: Vec<&str> = DIR.files().map(File::path).collect();
    /// assert_eq!(files, ["a", "z"]);
    /// ```
    pub fn files(&self) -> Files<'a> {
        Files::new(self.entries)
    }

    /// The direct entries that are directories, in stored order.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static DIR: Dir = Dir::new("", &[
    ///     DirEntry::Dir(Dir::new("css", &[])),
    ///     DirEntry::File(File::new("index.html", b"")),
    ///     DirEntry::Dir(Dir::new("js", &[])),
    /// ]);
    /// let dirs: Vec<&str> = DIR.subdirs().map(Dir::path).collect();
    /// assert_eq!(dirs, ["css", "js"]);
    /// ```
    pub fn subdirs(&self) -> Subdirs<'a> {
        Subdirs::new(self.entries)
    }

    /// Every entry below this directory (not the directory itself), depth first: each
    /// directory comes just before its own entries, and each level in stored order.
    ///
    /// The walk allocates nothing and handles any depth; see [`Walk`] for its cost.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static TREE: Dir = Dir::new("", &[
    ///     DirEntry::Dir(Dir::new("a", &[DirEntry::File(File::new("a/x", b""))])),
    ///     DirEntry::File(File::new("b", b"")),
    /// ]);
    /// let order: Vec<&str> = TREE.walk().map(DirEntry::path).collect();
    /// assert_eq!(order, ["a", "a/x", "b"]);
    /// ```
    pub fn walk(&self) -> Walk<'a> {
        Walk::new(self.entries, self.counts.descendants)
    }

    /// The entry below this directory whose [`path`](DirEntry::path) is exactly `path`.
    ///
    /// `path` is relative to the root of the tree, as entries carry it, whichever
    /// directory of the tree the lookup starts from; it is compared as text, with no
    /// clean-up of `.`, `..`, leading or doubled `/`. When several entries share a path
    /// (names holding `\` or invalid UTF-8 can make that happen), the first one in
    /// [`walk`](Dir::walk) order is returned.
    ///
    /// A lookup only visits the directories whose paths begin the query. In each
    /// directory of 16 or more entries it bisects the leading entries whose paths are in
    /// byte order (all of them, unless a name holds `\` or invalid UTF-8, whose path can
    /// sort out of place) and scans only the rest, so a large directory costs a few
    /// comparisons, not a scan.
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static TREE: Dir = Dir::new("", &[
    ///     DirEntry::Dir(Dir::new("sub", &[DirEntry::File(File::new("sub/b.txt", b""))])),
    /// ]);
    /// assert_eq!(TREE.get("sub").map(DirEntry::path), Some("sub"));
    /// let sub = TREE.subdir("sub").unwrap();
    /// assert!(sub.get("sub/b.txt").is_some(), "paths stay relative to the root");
    /// assert!(sub.get("b.txt").is_none());
    /// ```
    pub fn get(&self, path: &str) -> Option<&'a DirEntry<'a>> {
        find(self, path, KindFilter::Any)
    }

    /// The first file below this directory whose path is `path`; see [`get`](Dir::get).
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static TREE: Dir = Dir::new("", &[
    ///     DirEntry::Dir(Dir::new("sub", &[])),
    ///     DirEntry::File(File::new("z.txt", b"zed")),
    /// ]);
    /// assert_eq!(TREE.file("z.txt").map(File::contents), Some(&b"zed"[..]));
    /// assert!(TREE.file("sub").is_none());
    /// ```
    pub fn file(&self, path: &str) -> Option<&'a File<'a>> {
        find(self, path, KindFilter::File).and_then(DirEntry::as_file)
    }

    /// The first directory below this directory whose path is `path`; see
    /// [`get`](Dir::get).
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static TREE: Dir = Dir::new("", &[
    ///     DirEntry::Dir(Dir::new("a", &[DirEntry::Dir(Dir::new("a/b", &[]))])),
    /// ]);
    /// assert_eq!(TREE.subdir("a/b").map(Dir::path), Some("a/b"));
    /// assert!(TREE.subdir("b").is_none());
    /// ```
    pub fn subdir(&self, path: &str) -> Option<&'a Dir<'a>> {
        find(self, path, KindFilter::Dir).and_then(DirEntry::as_dir)
    }

    /// Whether some entry below this directory has the path `path`; see
    /// [`get`](Dir::get).
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static TREE: Dir = Dir::new("", &[DirEntry::File(File::new("a.txt", b""))]);
    /// assert!(TREE.contains("a.txt"));
    /// assert!(!TREE.contains("/a.txt"));
    /// ```
    pub fn contains(&self, path: &str) -> bool {
        self.get(path).is_some()
    }

    /// The entries below this directory whose paths match the shell-style `pattern`, in
    /// [`walk`](Dir::walk) order, or why the pattern is malformed.
    ///
    /// Paths are matched as [`get`](Dir::get) takes them: relative to the root of the
    /// tree, whichever directory the search starts from, and whole (a pattern must match
    /// all of a path, not a part). `/` separates components, in the pattern as in paths:
    ///
    /// - `*` matches any run of characters within one component, `?` one character;
    ///   neither crosses a `/`, and both match a leading `.` like any other character;
    /// - `[abc]`, `[a-z]` and `[!x]` (or `[^x]`) match one character of, or not of, the
    ///   class; a `]` first in the class is a member, and so is a `-` first or last;
    /// - a component that is exactly `**` matches any number of components, none
    ///   included, so `**/*.css` finds `site.css` and `css/site.css`, and `img/**`
    ///   finds `img` itself and everything below it; `**` inside a longer component is
    ///   two `*`;
    /// - `{a,b}` matches any of its comma-separated alternatives, each a pattern
    ///   itself (`*.{png,svg}`, `app{,.min}.js`); a group stays within one component
    ///   and holds no other group;
    /// - `\` makes the next character literal, so `\*` matches a `*` and `\{` a `{`.
    ///
    /// Characters are Unicode scalar values, so `?` matches `é` as one. A `[` without
    /// its `]` or a `{` without its `}` in the same component, a `{` inside a group, a
    /// `\` that ends a component and a range such as `[z-a]` are malformed: the result
    /// is an `Err` naming the byte at fault, never a panic. A component with brace
    /// groups is tried once per way of picking an alternative from each, so its cost
    /// grows with the product of their sizes. An empty pattern, or
    /// one that starts with `/`, is well formed and matches nothing.
    ///
    /// Every entry below the directory is visited once in all; see [`Glob`].
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static SITE: Dir = Dir::new("", &[
    ///     DirEntry::Dir(Dir::new("css", &[DirEntry::File(File::new("css/site.css", b""))])),
    ///     DirEntry::Dir(Dir::new("img", &[
    ///         DirEntry::File(File::new("img/a.png", b"")),
    ///         DirEntry::File(File::new("img/b.svg", b"")),
    ///     ])),
    ///     DirEntry::File(File::new("index.html", b"")),
    /// ]);
    ///
    /// let paths = |pattern| SITE.glob(pattern).unwrap().map(DirEntry::path).collect::<Vec<_>>();
    /// assert_eq!(paths("img/*.[ps][nv]g"), ["img/a.png", "img/b.svg"]);
    /// assert_eq!(paths("**/*.{css,svg}"), ["css/site.css", "img/b.svg"]);
    /// assert_eq!(paths("**/*.css"), ["css/site.css"]);
    /// assert_eq!(paths("*"), ["css", "img", "index.html"]);
    /// assert!(SITE.glob("img/[a-").is_err());
    /// assert_eq!(SITE.glob("*.{png,svg").unwrap_err().position(), 2);
    /// ```
    pub fn glob<'p>(&self, pattern: &'p str) -> Result<Glob<'a, 'p>, PatternError> {
        Glob::new(self.walk(), pattern)
    }
}

impl fmt::Debug for Dir<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Dir")
            .field("path", &self.path)
            .field("entries", &self.entries)
            .finish()
    }
}
