//! What `Dir::new` learns about a directory's entries, once, so that lookups and walks
//! can rely on it later without looking at every entry again.

use crate::bytes::{below_start, le_from};
use crate::DirEntry;

/// Facts about a directory and everything below it.
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub(crate) struct Shape {
    /// How many entries lie anywhere below the directory.
    pub(crate) descendants: usize,
    /// At every level below, each entry's path is shaped like a path below its own
    /// directory's: a `/` where the directory's path ends (below the root: no demand)
    /// and a name after it. Together with the rule that the bytes before that `/` are
    /// the directory's path, which `trove!` keeps and `Dir::new` documents but does not
    /// compare (that would cost every entry its directory's path length at compile
    /// time), this lets a lookup skip every subdirectory whose path does not begin the
    /// query. Trees that are not nested are searched by walking them.
    pub(crate) nested: bool,
    /// The direct entries' paths are in unsigned byte order (equal neighbours allowed), so
    /// a lookup may search them by bisection. Only meaningful when `nested` holds.
    pub(crate) sorted: bool,
}

impl Shape {
    /// Works out the shape of the directory at `path` holding `entries`, whose own
    /// subdirectories already carry their shapes.
    pub(crate) const fn of(path: &str, entries: &[DirEntry<'_>]) -> Shape {
        let dir = path.as_bytes();
        // Paths shaped like paths below `dir` share everything before `from`.
        let from = below_start(dir);
        let mut shape = Shape {
            descendants: 0,
            nested: true,
            sorted: true,
        };
        let mut previous: &[u8] = &[];
        let mut i = 0;
        // This runs at compile time once per embedded directory, where every statement
        // and call costs: fields are read directly, and nothing is compared once the
        // answer is known.
        while i < entries.len() {
            let (child, below, child_nested) = match &entries[i] {
                DirEntry::Dir(d) => (d.path.as_bytes(), d.shape.descendants, d.shape.nested),
                DirEntry::File(f) => (f.path.as_bytes(), 0, true),
            };
            shape.descendants += below + 1;
            if shape.nested {
                // Room for a name, and a `/` where `dir` ends; the bytes of `dir` are
                // taken on trust (see `nested`).
                shape.nested =
                    child_nested && child.len() > from && (from == 0 || child[from - 1] == b'/');
            }
            if shape.nested && shape.sorted && i > 0 && !le_from(previous, child, from) {
                shape.sorted = false;
            }
            previous = child;
            i += 1;
        }
        shape
    }
}

#[cfg(test)]
mod tests {
    use crate::{Dir, DirEntry, File};

    const fn file(path: &'static str) -> DirEntry<'static> {
        DirEntry::File(File::new(path, b""))
    }

    #[test]
    fn sorted_follows_the_byte_order_of_paths_not_names() {
        // `a\b` lists after `a0` by name, but its path `a/b` sorts before `a0`.
        static ESCAPED: Dir = Dir::new("", &[file("a.b"), file("a0"), file("a/b")]);
        static PLAIN: Dir = Dir::new("", &[file("a.b"), file("a/b"), file("a0")]);
        static TWINS: Dir = Dir::new("", &[file("f\u{fffd}o"), file("f\u{fffd}o")]);
        static EMPTY: Dir = Dir::new("", &[]);
        assert!(!ESCAPED.shape.sorted);
        assert!(PLAIN.shape.sorted);
        assert!(TWINS.shape.sorted);
        assert!(EMPTY.shape.sorted && EMPTY.shape.nested);
    }

    #[test]
    fn nested_needs_every_level_to_be_shaped_like_paths_below_its_directory() {
        static GOOD: Dir = Dir::new(
            "",
            &[DirEntry::Dir(Dir::new("d", &[file("d/x"), file("d/y/z")]))],
        );
        static NO_SLASH: Dir = Dir::new("d", &[file("dx")]);
        static EMPTY_NAME: Dir = Dir::new("d", &[file("d/")]);
        static SHORT: Dir = Dir::new("dir", &[file("d")]);
        static EMPTY_PATH: Dir = Dir::new("", &[file("")]);
        static DEEPER: Dir = Dir::new("", &[DirEntry::Dir(Dir::new("d", &[file("x")]))]);
        assert!(GOOD.shape.nested);
        for dir in [NO_SLASH, EMPTY_NAME, SHORT, EMPTY_PATH, DEEPER] {
            assert!(!dir.shape.nested, "{dir:?}");
        }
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
