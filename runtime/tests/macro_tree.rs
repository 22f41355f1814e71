//! A tree embedded by `trove!` is the tree the constructors build by hand, usable in a
//! `static` and a `const`.

mod support;

use trove::{Dir, DirEntry, File};

static TREE: Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/tree");
const IN_CONST: Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/tree/sub");

static BY_HAND: Dir = Dir::new(
    "",
    &[
        DirEntry::File(File::new("a.txt", b"alpha\n")),
        DirEntry::Dir(Dir::new(
            "sub",
            &[
                DirEntry::File(File::new("sub/b.bin", b"\x00\x01\x02\xff")),
                DirEntry::File(File::new("sub/notes.md", b"# Notes\n")),
            ],
        )),
    ],
);

#[test]
fn the_embedded_tree_is_the_one_built_by_hand() {
    assert_eq!(TREE, BY_HAND);
    assert_eq!(
        TREE.file("sub/notes.md").and_then(File::text),
        Some("# Notes\n")
    );
    assert_eq!(
        TREE.subdir("sub")
            .unwrap()
            .file("sub/b.bin")
            .map(File::contents),
        Some(&b"\x00\x01\x02\xff"[..])
    );
    // Embedded from its own root, `sub` has paths relative to itself.
    let paths: Vec<&str> = IN_CONST.walk().map(DirEntry::path).collect();
    assert_eq!((IN_CONST.path(), paths), ("", vec!["b.bin", "notes.md"]));
}

#[cfg(feature = "std")]
#[test]
fn writing_the_embedded_tree_reproduces_its_source() {
    let source = std::path::Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/fixtures/tree");
    let scratch = support::fixture::TempDir::new("macro");
    let base = scratch.path().join("out");
    TREE.write_to(&base).unwrap();
    for entry in TREE.walk() {
        let (written, original) = (base.join(entry.path()), source.join(entry.path()));
        match entry {
            DirEntry::Dir(_) => assert!(written.is_dir() && original.is_dir(), "{}", entry.path()),
            DirEntry::File(_) => assert_eq!(
                std::fs::read(written).unwrap(),
                std::fs::read(original).unwrap()
            ),
        }
    }
}
