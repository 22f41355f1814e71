//! A tree read from disk, owned: the same `Dir`, `DirEntry` and `File` values
//! that `trove!` writes into a program, made at run time with their `const`
//! constructors over storage on the heap that the tree owns.
//!
//! This is the one place where lifetimes are set aside. The values are built
//! as `Dir<'static>`, pointing into `Arc` allocations held in the same
//! `OwnedTree`; an `Arc`'s allocation never moves and is freed only when the
//! last `Arc` goes, so the pointers stay valid as long as the tree does. The
//! tree only ever hands them out shortened to a borrow of itself
//! ([`OwnedTree::dir`]; `Dir` is covariant in its lifetime), or, to code of
//! this crate that keeps the tree alive beside them, through the `unsafe`
//! `OwnedTree::dir_unbounded`.

use std::sync::Arc;

use crate::{Dir, DirEntry, File};

/// One entry of a tree read from disk, in walk order (a directory just
/// before its own entries): the form the walk gives and the next walk is
/// compared with.
#[derive(Clone, Debug)]
pub(crate) enum Node {
    /// A directory and how many entries it holds directly.
    Dir { path: Arc<str>, entries: usize },
    /// A file and its bytes, shared with the walk's file cache.
    File { path: Arc<str>, contents: Arc<[u8]> },
}

impl PartialEq for Node {
    fn eq(&self, other: &Node) -> bool {
        match (self, other) {
            (
                Node::Dir { path, entries },
                Node::Dir {
                    path: p,
                    entries: e,
                },
            ) => path == p && entries == e,
            (
                Node::File { path, contents },
                Node::File {
                    path: p,
                    contents: c,
                },
            ) => path == p && (Arc::ptr_eq(contents, c) || contents == c),
            _ => false,
        }
    }
}

/// A whole tree and the storage its values point into.
pub(crate) struct OwnedTree {
    // Points into `lists` and `nodes`, never outliving them: see the module's
    // documentation. No field has a `Drop` that reads another.
    root: Dir<'static>,
    // Only held, for the pointers into it.
    #[cfg_attr(not(test), allow(dead_code))]
    lists: Vec<Arc<[DirEntry<'static>]>>,
    nodes: Vec<Node>,
    generation: u64,
}

impl OwnedTree {
    /// The tree of `nodes`, which the walk gave in walk order with the root
    /// first, numbered `generation` among its source's trees.
    pub(crate) fn new(nodes: Vec<Node>, generation: u64) -> OwnedTree {
        let mut lists = Vec::new();
        let mut next = 0;
        let root = match build(&nodes, &mut next, &mut lists) {
            DirEntry::Dir(root) => root,
            DirEntry::File(_) => unreachable!("the walk starts with the root directory"),
        };
        OwnedTree {
            root,
            lists,
            nodes,
            generation,
        }
    }

    /// The tree's number among its source's trees: one for the first, one
    /// more for each after it.
    pub(crate) fn generation(&self) -> u64 {
        self.generation
    }

    /// The root, borrowed from the tree.
    pub(crate) fn dir(&self) -> &Dir<'_> {
        &self.root
    }

    /// The root with a lifetime of the caller's choosing.
    ///
    /// # Safety
    /// The caller keeps this tree alive (an `Arc` of it) for as long as it
    /// uses the result or anything reached from it.
    #[cfg(feature = "respond")]
    pub(crate) unsafe fn dir_unbounded<'t>(&self) -> &'t Dir<'t> {
        // SAFETY: the values point into allocations that live as long as the
        // tree, which the caller keeps alive.
        unsafe { &*(&self.root as *const Dir<'static>) }
    }

    /// The nodes the tree was made of, for comparing with the next walk.
    pub(crate) fn nodes(&self) -> &[Node] {
        &self.nodes
    }

    /// How many entry lists the tree holds: one per directory.
    #[cfg(test)]
    fn directories(&self) -> usize {
        self.lists.len()
    }
}

/// A text or byte slice made `'static`.
///
/// # Safety
/// The allocation behind `shared` is kept alive for as long as the result
/// is used: here, by the tree that holds `shared` in its nodes.
unsafe fn unbounded<T: ?Sized>(shared: &Arc<T>) -> &'static T {
    // SAFETY: an `Arc`'s allocation does not move; the caller keeps it.
    unsafe { &*Arc::as_ptr(shared) }
}

/// The entry at `nodes[*next]` and, for a directory, everything below it;
/// leaves `*next` just after it.
fn build(
    nodes: &[Node],
    next: &mut usize,
    lists: &mut Vec<Arc<[DirEntry<'static>]>>,
) -> DirEntry<'static> {
    let node = &nodes[*next];
    *next += 1;
    match node {
        // SAFETY (both arms): the text and bytes stay in the tree's `nodes`,
        // the entry list in its `lists`, for as long as the tree lives.
        Node::File { path, contents } => {
            DirEntry::File(File::new(unsafe { unbounded(path) }, unsafe {
                unbounded(contents)
            }))
        }
        Node::Dir { path, entries } => {
            let list: Vec<DirEntry<'static>> =
                (0..*entries).map(|_| build(nodes, next, lists)).collect();
            let list: Arc<[DirEntry<'static>]> = list.into();
            let entries = unsafe { unbounded(&list) };
            lists.push(list);
            DirEntry::Dir(Dir::new(unsafe { unbounded(path) }, entries))
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn dir(path: &str, entries: usize) -> Node {
        Node::Dir {
            path: path.into(),
            entries,
        }
    }

    fn file(path: &str, contents: &[u8]) -> Node {
        Node::File {
            path: path.into(),
            contents: contents.into(),
        }
    }

    static BY_HAND: Dir = Dir::new(
        "",
        &[
            DirEntry::Dir(Dir::new(
                "a",
                &[
                    DirEntry::Dir(Dir::new("a/empty", &[])),
                    DirEntry::File(File::new("a/x", b"ex")),
                ],
            )),
            DirEntry::File(File::new("b", b"")),
        ],
    );

    #[test]
    fn the_owned_tree_is_the_tree_built_by_hand() {
        let nodes = vec![
            dir("", 2),
            dir("a", 2),
            dir("a/empty", 0),
            file("a/x", b"ex"),
            file("b", b""),
        ];
        let tree = Arc::new(OwnedTree::new(nodes.clone(), 1));
        assert_eq!(*tree.dir(), BY_HAND);
        assert_eq!(tree.directories(), 3);
        assert_eq!(tree.nodes(), nodes);
        // The values stay where they are when the tree moves between threads,
        // where a thread can be started (not on wasm32-wasip1).
        let moved = std::thread::Builder::new()
            .spawn(move || tree.dir().file("a/x").unwrap().contents().to_vec());
        match moved {
            Ok(moved) => assert_eq!(moved.join().unwrap(), b"ex"),
            Err(_) if cfg!(all(target_os = "wasi", not(target_feature = "atomics"))) => {}
            Err(error) => panic!("no thread for the tree: {error}"),
        }
    }

    #[test]
    fn nodes_compare_by_contents_where_they_do_not_share_them() {
        let shared: Arc<[u8]> = Arc::from(&b"same"[..]);
        let a = Node::File {
            path: "f".into(),
            contents: shared.clone(),
        };
        assert_eq!(
            a,
            Node::File {
                path: "f".into(),
                contents: shared
            }
        );
        assert_eq!(a, file("f", b"same"));
        assert_ne!(a, file("f", b"other"));
        assert_ne!(a, file("g", b"same"));
        assert_ne!(a, dir("f", 0));
    }
}
