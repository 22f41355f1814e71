//! Lookups by path: from the root and from subdirectories, with names that needed
//! escaping, duplicate paths, directories whose paths are out of order, and large
//! directories.

mod support;

use std::collections::HashMap;
use support::tree::{
    dir, file, queries, random_listing, reference_get, reference_walk, root, same, Listing, Rng,
};

use trove::{Dir, DirEntry, File};

/// The first entry below `start` for each path, in walk order: of any kind, files only,
/// directories only.
type FirstByPath = HashMap<&'static str, &'static DirEntry<'static>>;

fn first_by_path(start: &Dir<'static>) -> [FirstByPath; 3] {
    let mut firsts: [FirstByPath; 3] = Default::default();
    for entry in reference_walk(start) {
        let kind = if entry.as_file().is_some() { 1 } else { 2 };
        firsts[0].entry(entry.path()).or_insert(entry);
        firsts[kind].entry(entry.path()).or_insert(entry);
    }
    firsts
}

/// Checks `get`, `file`, `subdir` and `contains` from every directory of `tree` against
/// the recursive reference, for every query worth trying.
fn check_lookups(tree: &Dir<'static>) {
    let queries = queries(tree);
    let mut starts = vec![tree];
    starts.extend(
        reference_walk(tree)
            .into_iter()
            .filter_map(DirEntry::as_dir),
    );
    for start in starts {
        let [any, files, dirs] = first_by_path(start);
        // Beyond the root, queries that cannot lie below `start` only need sampling.
        let tried = queries
            .iter()
            .enumerate()
            .filter(|(i, q)| q.starts_with(start.path()) || i % 64 == 0);
        for (_, query) in tried {
            let q = query.as_str();
            let file = files.get(q).and_then(|e| e.as_file());
            let dir = dirs.get(q).and_then(|e| e.as_dir());
            let right = same(start.get(q), any.get(q).copied())
                && start.contains(q) == any.contains_key(q)
                && same(start.file(q), file)
                && same(start.subdir(q), dir);
            assert!(right, "lookups of {q:?} from {:?}", start.path());
        }
    }
}

static TREE: Dir = Dir::new(
    "",
    &[
        DirEntry::File(File::new("a.txt", b"alpha")),
        DirEntry::Dir(Dir::new(
            "sub",
            &[
                DirEntry::File(File::new("sub/b.bin", &[0, 1, 2])),
                DirEntry::Dir(Dir::new(
                    "sub/deep",
                    &[DirEntry::File(File::new("sub/deep/c", b""))],
                )),
            ],
        )),
    ],
);

#[test]
fn paths_are_relative_to_the_root_from_any_directory() {
    let sub = TREE.subdir("sub").unwrap();
    let deep = TREE.subdir("sub/deep").unwrap();
    assert_eq!(
        sub.file("sub/b.bin").map(File::contents),
        Some(&[0, 1, 2][..])
    );
    assert_eq!(deep.file("sub/deep/c").map(File::path), Some("sub/deep/c"));
    assert!(std::ptr::eq(
        sub.get("sub/deep/c").unwrap(),
        TREE.get("sub/deep/c").unwrap()
    ));
    let misses: &[(&Dir, &str)] = &[
        (sub, "b.bin"),      // relative to the subdirectory
        (sub, "a.txt"),      // not below it
        (sub, "sub"),        // itself
        (deep, "sub/b.bin"), // a sibling's
        (&TREE, ""),         // the root itself
        (&TREE, "/a.txt"),   // no clean-up of the query
        (&TREE, "./a.txt"),
        (&TREE, "sub/"),
        (&TREE, "sub//b.bin"),
        (&TREE, "sub/deep/c/"),
        (&TREE, "A.TXT"),
    ];
    for &(start, query) in misses {
        assert!(
            start.get(query).is_none(),
            "{query:?} from {:?}",
            start.path()
        );
    }
    assert!(TREE.file("sub").is_none() && TREE.subdir("a.txt").is_none());
    check_lookups(&TREE);
}

#[test]
fn escaped_names_are_found_under_their_path_text() {
    // A file named `a\b.txt` beside a directory `a` holding `b.txt`: both have the path
    // `a/b.txt`, and the one inside `a` comes first in walk order.
    let both = root(vec![
        dir("a", vec![file("a/b.txt", b"inside")]),
        file("a/b.txt", b"escaped"),
    ]);
    assert_eq!(
        both.file("a/b.txt").map(File::contents),
        Some(&b"inside"[..])
    );
    // Without the directory, the escaped name is found though no `a` exists.
    let alone = root(vec![file("a/b.txt", b"escaped"), file("b", b"")]);
    assert_eq!(
        alone.file("a/b.txt").map(File::contents),
        Some(&b"escaped"[..])
    );
    assert!(alone.get("a").is_none());
    // A directory `x\y` holding `z` sits one level higher than its path suggests.
    let deeper = root(vec![dir("x/y", vec![file("x/y/z", b"z")])]);
    assert_eq!(deeper.subdir("x/y").map(Dir::path), Some("x/y"));
    assert_eq!(deeper.file("x/y/z").map(File::contents), Some(&b"z"[..]));
    // A directory and a later file share a path: `get` finds the directory, `file` the file.
    let kinds = root(vec![
        dir("k", vec![dir("k/v", vec![])]),
        file("k/v", b"file"),
    ]);
    assert!(kinds.get("k/v").unwrap().as_dir().is_some());
    assert_eq!(kinds.file("k/v").map(File::contents), Some(&b"file"[..]));
    // Two invalid names that both became `f\u{fffd}o`: the first one wins.
    let twins = root(vec![
        file("f\u{fffd}o", b"first"),
        file("f\u{fffd}o", b"second"),
    ]);
    assert_eq!(
        twins.file("f\u{fffd}o").map(File::contents),
        Some(&b"first"[..])
    );
    for tree in [both, alone, deeper, kinds, twins] {
        check_lookups(&tree);
    }
}

/// `count` files in `big`, named as `trove!` would list them, plus `extra` names.
fn big_listing(count: usize, extra: &[&[u8]]) -> Dir<'static> {
    let mut names: Vec<(Vec<u8>, Option<Listing>)> = (0..count)
        .map(|i| (format!("file-{i:05}.txt").into_bytes(), None))
        .collect();
    names.extend(extra.iter().map(|name| (name.to_vec(), None)));
    let nested = Listing(vec![(
        b"inner".to_vec(),
        Some(Listing(vec![(b"leaf".to_vec(), None)])),
    )]);
    names.push((b"file-05000.dir".to_vec(), Some(nested)));
    root(vec![dir("big", Listing(names).embed("big"))])
}

#[test]
fn large_directories_sorted_or_not() {
    let cases: &[(&str, &[&[u8]], usize, bool)] = &[
        // every entry is tried: bisection must find each one
        ("paths in byte order", &[], 1, true),
        // `file-0\x` lists after every `file-0…` but its path `big/file-0/x` sorts first
        ("an escaped name out of order", &[b"file-0\\x"], 97, false),
        // `…txt\x80` lists before `…txt\xc3\xa9` (é), yet U+FFFD sorts after é
        (
            "invalid UTF-8 out of order",
            &[b"file-02000.txt\x80", "file-02000.txté".as_bytes()],
            97,
            false,
        ),
    ];
    for &(label, extra, step, in_order) in cases {
        let tree = big_listing(10_000, extra);
        let big = tree.subdir("big").unwrap();
        assert_eq!(big.entries().len(), 10_001 + extra.len(), "{label}");
        let paths: Vec<&str> = big.entries().iter().map(DirEntry::path).collect();
        assert_eq!(
            paths.is_sorted(),
            in_order,
            "{label}: the case itself is wrong"
        );
        let all = reference_walk(&tree);
        let tried = all.iter().step_by(step).chain(all.iter().rev().take(8));
        for start in [&tree, big] {
            let [any, _, _] = first_by_path(start);
            for entry in tried.clone() {
                let query = entry.path();
                let right = same(start.get(query), any.get(query).copied())
                    && start.get(&format!("{query}.missing")).is_none();
                assert!(right, "{label}: {query:?} from {:?}", start.path());
            }
        }
        for query in [
            "big/file/x",
            "big/file-02000.txt\u{fffd}",
            "big/file-02000.txté",
        ] {
            let expected = reference_get(&tree, query).is_some();
            assert_eq!(tree.contains(query), expected, "{label}: {query}");
        }
    }
}

#[test]
fn random_trees_with_colliding_and_unordered_paths() {
    let (mut ordered, mut unordered) = (0, 0);
    for seed in 0..40 {
        let mut rng = Rng::new(seed);
        let tree = root(random_listing(&mut rng, 3, 24).embed(""));
        for dir in std::iter::once(&tree).chain(
            reference_walk(&tree)
                .into_iter()
                .filter_map(DirEntry::as_dir),
        ) {
            if dir.entries().len() >= 16 {
                let paths: Vec<&str> = dir.entries().iter().map(DirEntry::path).collect();
                if paths.is_sorted() {
                    ordered += 1
                } else {
                    unordered += 1
                }
            }
        }
        check_lookups(&tree);
    }
    // Both ways of searching a large directory were exercised.
    assert!(
        ordered > 0 && unordered > 0,
        "{ordered} ordered, {unordered} unordered"
    );
}
