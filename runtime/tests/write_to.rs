//! Writing trees back to disk: byte-for-byte copies, refusals that write nothing, and
//! the places where the disk or the tree itself gets in the way.
#![cfg(feature = "std")]

mod support;

use std::collections::BTreeMap;
use std::fs;
use std::io::ErrorKind;
use std::path::Path;

use support::fixture::TempDir;
use support::tree::{dir, file, root};
use trove::Dir;

/// Everything below `base`: each path relative to it, with a file's bytes or `None` for
/// a directory.
fn on_disk(base: &Path) -> BTreeMap<String, Option<Vec<u8>>> {
    let mut found = BTreeMap::new();
    let mut pending = vec![base.to_path_buf()];
    while let Some(dir) = pending.pop() {
        for entry in fs::read_dir(&dir).unwrap() {
            let path = entry.unwrap().path();
            let relative = path
                .strip_prefix(base)
                .unwrap()
                .to_str()
                .unwrap()
                .to_string();
            if fs::symlink_metadata(&path).unwrap().is_dir() {
                found.insert(relative, None);
                pending.push(path);
            } else {
                found.insert(relative, Some(fs::read(&path).unwrap()));
            }
        }
    }
    found
}

fn expect(entries: &[(&str, Option<&[u8]>)]) -> BTreeMap<String, Option<Vec<u8>>> {
    entries
        .iter()
        .map(|(path, contents)| (path.to_string(), contents.map(<[u8]>::to_vec)))
        .collect()
}

fn sample_tree() -> Dir<'static> {
    let big: Vec<u8> = (0..1_000_000u64).map(|i| (i * 7919 % 251) as u8).collect();
    root(vec![
        file("a/b.txt", b"escaped name, no directory a in the tree"),
        file("bin", &[0, 159, 146, 150, 255]),
        dir("empty", vec![]),
        file("empty.txt", b""),
        file("f\u{fffd}o", b"first"),
        file("f\u{fffd}o", b"second, same path"),
        dir(
            "sub",
            vec![
                file("sub/big.dat", &big),
                dir(
                    "sub/deeper",
                    vec![file("sub/deeper/\u{e9}t\u{e9}.md", "\u{e9}".as_bytes())],
                ),
            ],
        ),
    ])
}

#[test]
fn trees_are_written_byte_for_byte() {
    let scratch = TempDir::new("copy");
    let tree = sample_tree();
    let base = scratch.path().join("out");
    tree.write_to(&base).unwrap();
    let big = tree.file("sub/big.dat").unwrap().contents();
    let expected = expect(&[
        ("a", None),
        ("a/b.txt", Some(b"escaped name, no directory a in the tree")),
        ("bin", Some(&[0, 159, 146, 150, 255])),
        ("empty", None),
        ("empty.txt", Some(b"")),
        ("f\u{fffd}o", Some(b"first")),
        ("sub", None),
        ("sub/big.dat", Some(big)),
        ("sub/deeper", None),
        ("sub/deeper/\u{e9}t\u{e9}.md", Some("\u{e9}".as_bytes())),
    ]);
    assert_eq!(on_disk(&base), expected);

    // Again over the copy, with a file grown longer in between: overwritten, not appended.
    fs::write(base.join("bin"), vec![1; 4096]).unwrap();
    tree.write_to(&base).unwrap();
    assert_eq!(on_disk(&base), expected);
}

#[test]
fn a_subdirectory_is_written_under_its_own_path() {
    let scratch = TempDir::new("sub");
    let tree = sample_tree();
    tree.subdir("sub/deeper")
        .unwrap()
        .write_to(scratch.path())
        .unwrap();
    let expected = expect(&[
        ("sub", None),
        ("sub/deeper", None),
        ("sub/deeper/\u{e9}t\u{e9}.md", Some("\u{e9}".as_bytes())),
    ]);
    assert_eq!(on_disk(scratch.path()), expected);
    // An empty subdirectory still leaves itself behind.
    tree.subdir("empty")
        .unwrap()
        .write_to(scratch.path())
        .unwrap();
    assert_eq!(on_disk(&scratch.path().join("empty")), BTreeMap::new());
}

#[test]
fn unsafe_or_clashing_paths_are_refused_before_anything_is_written() {
    let cases: Vec<(&str, Dir<'static>, &str)> = vec![
        (
            "parent",
            root(vec![file("ok", b""), file("../evil", b"x")]),
            "\"../evil\"",
        ),
        (
            "deep parent",
            root(vec![dir("d", vec![file("d/../../evil", b"x")])]),
            "\"d/../../evil\"",
        ),
        (
            "empty component",
            root(vec![file("ok", b""), file("a//b", b"x")]),
            "\"a//b\"",
        ),
        ("trailing slash", root(vec![file("a/", b"x")]), "\"a/\""),
        ("empty path", root(vec![file("", b"x")]), "\"\""),
        (
            "absolute",
            root(vec![file("/tmp/evil", b"x")]),
            "\"/tmp/evil\"",
        ),
        (
            "bad own path",
            *dir("../up", vec![file("../up/f", b"x")]).as_dir().unwrap(),
            "\"../up\"",
        ),
        // a directory and a file (named `k\v`) that both need the path `k/v`
        (
            "dir then file",
            root(vec![dir("k", vec![dir("k/v", vec![])]), file("k/v", b"x")]),
            "\"k/v\"",
        ),
        (
            "file then dir",
            root(vec![file("k/v", b"x"), dir("k", vec![dir("k/v", vec![])])]),
            "\"k/v\"",
        ),
        // a file `a` where the file named `a\b` needs a directory
        (
            "file as parent",
            root(vec![file("a", b""), file("a/b", b"x")]),
            "\"a\" is a file",
        ),
    ];
    for (label, tree, named) in cases {
        let scratch = TempDir::new("refuse");
        let base = scratch.path().join("base");
        let error = tree.write_to(&base).unwrap_err();
        assert_eq!(error.kind(), ErrorKind::InvalidInput, "{label}: {error}");
        assert!(error.to_string().contains(named), "{label}: {error}");
        assert!(!base.exists(), "{label}: base was created");
        assert_eq!(
            on_disk(scratch.path()),
            BTreeMap::new(),
            "{label}: something was written"
        );
    }
}

#[test]
fn what_stands_on_disk_in_the_way_is_an_error() {
    let tree = root(vec![file("x", b"file"), dir("d", vec![file("d/f", b"")])]);
    /// What to put in the way, the error it must cause, and the place it names.
    type Case = (&'static str, fn(&Path), ErrorKind, &'static str);
    let cases: [Case; 2] = [
        (
            "a directory where a file goes",
            |base| fs::create_dir(base.join("x")).unwrap(),
            ErrorKind::IsADirectory,
            "x",
        ),
        (
            "a file where a directory goes",
            |base| fs::write(base.join("d"), b"").unwrap(),
            ErrorKind::NotADirectory,
            "d",
        ),
    ];
    for (label, prepare, kind, place) in cases {
        let scratch = TempDir::new("clash");
        prepare(scratch.path());
        let error = tree.write_to(scratch.path()).unwrap_err();
        assert_eq!(error.kind(), kind, "{label}: {error}");
        assert!(
            error
                .to_string()
                .contains(&scratch.path().join(place).display().to_string()),
            "{label}: {error}"
        );
    }
}

#[cfg(unix)]
#[test]
fn symbolic_links_below_the_base_are_not_followed() {
    use std::os::unix::fs::symlink;
    let cases: [(&str, Dir<'static>); 2] = [
        (
            "through a linked directory",
            root(vec![dir("link", vec![file("link/f", b"evil")])]),
        ),
        ("onto a linked file", root(vec![file("link", b"evil")])),
    ];
    for (label, tree) in cases {
        let scratch = TempDir::new("link");
        let (base, outside) = (scratch.path().join("base"), scratch.path().join("outside"));
        fs::create_dir_all(outside.join("dir")).unwrap();
        fs::write(outside.join("file"), b"kept").unwrap();
        fs::create_dir(&base).unwrap();
        let target = if label.contains("directory") {
            "dir"
        } else {
            "file"
        };
        symlink(outside.join(target), base.join("link")).unwrap();
        let before = on_disk(&outside);
        let error = tree.write_to(&base).unwrap_err();
        assert!(
            error.to_string().contains("symbolic link"),
            "{label}: {error}"
        );
        assert_eq!(
            on_disk(&outside),
            before,
            "{label}: written through the link"
        );
    }
}
