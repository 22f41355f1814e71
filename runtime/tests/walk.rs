//! The depth-first walk and the iterators over a directory's direct files and
//! subdirectories.

mod support;

use support::tree::{reference_walk, root, Rng};
use trove::{Dir, DirEntry, File};

static TREE: Dir = Dir::new(
    "",
    &[
        DirEntry::Dir(Dir::new(
            "a",
            &[
                DirEntry::Dir(Dir::new("a/empty", &[])),
                DirEntry::File(File::new("a/x", b"")),
                DirEntry::Dir(Dir::new("a/y", &[DirEntry::File(File::new("a/y/z", b""))])),
            ],
        )),
        DirEntry::File(File::new("b", b"")),
        DirEntry::Dir(Dir::new("c", &[DirEntry::File(File::new("c/d", b""))])),
        DirEntry::File(File::new("e", b"")),
    ],
);

fn paths<'a>(entries: impl Iterator<Item = &'a DirEntry<'a>>) -> Vec<&'a str> {
    entries.map(DirEntry::path).collect()
}

#[test]
fn walk_puts_each_directory_before_its_entries() {
    let expected = ["a", "a/empty", "a/x", "a/y", "a/y/z", "b", "c", "c/d", "e"];
    assert_eq!(paths(TREE.walk()), expected);
    let a = TREE.subdir("a").unwrap();
    assert_eq!(paths(a.walk()), ["a/empty", "a/x", "a/y", "a/y/z"]);
    assert_eq!(a.subdir("a/empty").unwrap().walk().next(), None);

    let mut walk = TREE.walk();
    for left in (0..expected.len()).rev() {
        assert!(walk.next().is_some());
        assert_eq!(walk.len(), left);
    }
    assert_eq!((walk.next(), walk.next(), walk.len()), (None, None, 0));
}

#[test]
fn files_and_subdirs_keep_stored_order_from_both_ends() {
    let files: Vec<&str> = TREE.files().map(File::path).collect();
    assert_eq!(files, ["b", "e"]);
    let dirs: Vec<&str> = TREE.subdirs().rev().map(Dir::path).collect();
    assert_eq!(dirs, ["c", "a"]);
    let mut subdirs = TREE.subdir("a").unwrap().subdirs();
    assert_eq!(subdirs.next_back().map(Dir::path), Some("a/y"));
    assert_eq!(subdirs.next().map(Dir::path), Some("a/empty"));
    assert_eq!((subdirs.next(), subdirs.next_back()), (None, None));
}

/// A tree `depth` levels deep: every level holds some files around one or two
/// subdirectories (the second one shallow), and two sibling subdirectories sometimes share one entry slice, as
/// identical constants may end up at one address.
fn deep(rng: &mut Rng, path: &str, depth: usize) -> &'static [DirEntry<'static>] {
    let child = |name: &str| {
        if path.is_empty() {
            name.to_string()
        } else {
            format!("{path}/{name}")
        }
    };
    let file = |name: &str| DirEntry::File(File::new(Box::leak(child(name).into()), b""));
    let mut entries: Vec<DirEntry<'static>> =
        (0..rng.below(3)).map(|i| file(&format!("f{i}"))).collect();
    if depth > 0 {
        let inner = deep(rng, &child("d"), depth - 1);
        entries.push(DirEntry::Dir(Dir::new(Box::leak(child("d").into()), inner)));
        match rng.below(3) {
            // shared only near the bottom, so that copies do not multiply level by level
            0 if depth <= 3 => {
                entries.push(DirEntry::Dir(Dir::new(Box::leak(child("d").into()), inner)))
            }
            1 => {
                // kept shallow so that the tree grows with its depth, not exponentially
                let other_depth = rng.below(depth.min(3));
                let other = deep(rng, &child("e"), other_depth);
                entries.push(DirEntry::Dir(Dir::new(Box::leak(child("e").into()), other)));
            }
            _ => {}
        }
    }
    entries.extend((0..rng.below(3)).map(|i| file(&format!("g{i}"))));
    Box::leak(entries.into_boxed_slice())
}

#[test]
fn deep_trees_are_walked_completely_and_in_order() {
    for (seed, depth) in (0..24).zip([1, 15, 16, 17, 18, 33, 40, 70].into_iter().cycle()) {
        let tree = Dir::new("", deep(&mut Rng::new(seed), "", depth));
        let expected = reference_walk(&tree);
        let mut walk = tree.walk();
        for (step, entry) in expected.iter().enumerate() {
            assert_eq!(
                walk.len(),
                expected.len() - step,
                "seed {seed}, depth {depth}"
            );
            let next = walk.next().expect("walk ended early");
            assert!(
                std::ptr::eq(next, *entry),
                "seed {seed}: {} for {}",
                next.path(),
                entry.path()
            );
        }
        assert!(walk.next().is_none(), "seed {seed}: walk went on");
    }
}

#[test]
fn a_single_chain_deeper_than_any_cache() {
    let mut entries: &'static [DirEntry<'static>] = &[];
    for depth in (1..=300).rev() {
        let path = vec!["x"; depth].join("/");
        let dir = DirEntry::Dir(Dir::new(Box::leak(path.clone().into()), entries));
        let after = DirEntry::File(File::new(Box::leak(format!("{path}~").into()), b""));
        entries = Box::leak(vec![dir, after].into_boxed_slice());
    }
    let tree = root(entries.to_vec());
    let walked: Vec<&DirEntry> = tree.walk().collect();
    assert_eq!(walked.len(), 600);
    assert!(walked
        .iter()
        .zip(reference_walk(&tree))
        .all(|(a, b)| std::ptr::eq(*a, b)));
}
