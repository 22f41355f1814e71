//! Writing trees back to disk: byte-for-byte copies, refusals that write nothing, and
//! the places where the disk or the tree itself gets in the way.
#![cfg(feature = "std")]

mod support;

use std::collections::BTreeMap;
use std::fs;
use std::io::ErrorKind;
use std::path::Path;

use support::fixture::TempDir;
use support::snapshot::{expect, on_disk};
use support::tree::{dir, file, root};
use trove::Dir;

fn sample_tree() -> Dir<'static> {
    let big: Vec<u8> = (0..1_000_000u64).map(|i| (i * 7919 % 251) as u8).collect();
    root(vec![
        file("a/b.txt", b"escaped name, no directory a in the tree"),
        file("bin", &[0, 159, 146, 150, 255]),
        dir("empty", vec![]),
        file("empty.txt", b""),
        file("f\u{fffd}o", b"invalid UTF-8 in the name"),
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
        ("f\u{fffd}o", Some(b"invalid UTF-8 in the name")),
        ("sub", None),
        ("sub/big.dat", Some(big)),
        ("sub/deeper", None),
        ("sub/deeper/\u{e9}t\u{e9}.md", Some("\u{e9}".as_bytes())),
    ]);
    assert_eq!(on_disk(&base), expected);

    // Again over the copy, with a file grown longer and files the tree does not name
    // added in between: the file is replaced, not appended to, and the others stay.
    fs::write(base.join("bin"), vec![1; 4096]).unwrap();
    fs::write(base.join("sub/extra.txt"), b"mine").unwrap();
    fs::create_dir(base.join("extra")).unwrap();
    tree.write_to(&base).unwrap();
    let mut with_extras = expected;
    with_extras.insert("sub/extra.txt".into(), Some(b"mine".to_vec()));
    with_extras.insert("extra".into(), None);
    assert_eq!(on_disk(&base), with_extras);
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
        (
            "NUL",
            root(vec![file("ok", b""), file("a\0b", b"x")]),
            "NUL",
        ),
        // the macro's path for a file named `x\.`
        ("dot", root(vec![file("ok", b""), file("x/.", b"x")]), "`.`"),
        ("leading dot", root(vec![file("./a", b"x")]), "`.`"),
        (
            "dot as own path",
            *dir(".", vec![file("a.txt", b"x")]).as_dir().unwrap(),
            "\".\"",
        ),
        (
            "dot directory",
            root(vec![file("ok", b""), dir(".", vec![file("./a", b"x")])]),
            "\".\"",
        ),
        // paths that do not start with their directory's path and a `/`
        (
            "other directory",
            root(vec![dir(
                "a",
                vec![file("a/ok", b""), file("b/x.txt", b"x")],
            )]),
            "\"b/x.txt\": it is an entry of \"a\"",
        ),
        (
            "directory's own path",
            root(vec![dir("a", vec![file("a", b"x")])]),
            "\"a\": it is an entry of \"a\"",
        ),
        (
            "prefix without slash",
            root(vec![dir("a", vec![file("ab", b"x")])]),
            "\"ab\": it is an entry of \"a\"",
        ),
        (
            "below a subdirectory",
            root(vec![dir("a", vec![dir("a/b", vec![file("a/c", b"x")])])]),
            "\"a/c\": it is an entry of \"a/b\"",
        ),
        // names `f\x80o` and `f\x81o` both have the path `f\u{fffd}o`
        (
            "two files",
            root(vec![file("f\u{fffd}o", b"1"), file("f\u{fffd}o", b"2")]),
            "\"f\u{fffd}o\": another entry has the same path",
        ),
        (
            "two directories",
            root(vec![dir("d", vec![]), dir("d", vec![file("d/x", b"x")])]),
            "\"d\": another entry has the same path",
        ),
        // a file named `a\b` beside a directory `a` holding `b`
        (
            "escaped and real",
            root(vec![dir("a", vec![file("a/b", b"1")]), file("a/b", b"2")]),
            "\"a/b\": another entry has the same path",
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
    /// What to put in the way, the error it must cause, the place it names, and what the
    /// base holds afterwards: what was written before the error, and no temporary file.
    type Case = (
        &'static str,
        fn(&Path),
        ErrorKind,
        &'static str,
        &'static [(&'static str, Option<&'static [u8]>)],
    );
    let cases: [Case; 2] = [
        (
            "a directory where a file goes",
            |base| fs::create_dir(base.join("x")).unwrap(),
            ErrorKind::IsADirectory,
            "x",
            &[("x", None)],
        ),
        (
            "a file where a directory goes",
            |base| fs::write(base.join("d"), b"").unwrap(),
            ErrorKind::NotADirectory,
            "d",
            &[("x", Some(b"file")), ("d", Some(b""))],
        ),
    ];
    for (label, prepare, kind, place, left) in cases {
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
        assert_eq!(on_disk(scratch.path()), expect(left), "{label}");
    }
}

/// A WASI program reaches only the directories its host opened for it; anywhere else
/// the call fails with the system's error, as any other refusal does.
#[cfg(target_os = "wasi")]
#[test]
fn outside_the_preopened_directories_writing_fails() {
    let error = sample_tree().write_to("/not-preopened/base").unwrap_err();
    assert!(
        error.to_string().starts_with("/not-preopened/base: "),
        "{error}"
    );
}
