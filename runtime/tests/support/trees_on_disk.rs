//! Fixture trees on disk that the end-to-end tests embed: plain files and
//! nested directories, links, names that need escaping or are not UTF-8,
//! files whose resolved path is not UTF-8, chains of links, empty
//! directories, and deep and wide trees.

use std::path::Path;

use super::fixture::{child, make_dir, make_link, write_file};

/// Every value a byte can hold, with a NUL followed by the digit 1 first.
fn all_bytes() -> Vec<u8> {
    let mut bytes = vec![0, b'1'];
    bytes.extend(0..=255u8);
    bytes
}

/// Plain files, nested directories, links to a file and to a directory,
/// a hidden file, and names whose byte order is not a natural one.
pub fn make_plain_tree(root: &Path) {
    write_file(&root.join("a.txt"), b"hello\n");
    write_file(
        &root.join("sub/b.bin"),
        &[0x89, b'P', 0, 0xff, 0xfe, b'\r', b'\n'],
    );
    write_file(&root.join("sub/deeper/c.txt"), b"");
    make_link("a.txt", &root.join("to_file"));
    make_link("sub", &root.join("to_dir"));
    write_file(&root.join(".hidden"), b"h");
    for name in ["B", "_x", "ab", "10", "9", "é"] {
        write_file(&root.join(name), name.as_bytes());
    }
    write_file(&root.join("Z/inner"), b"z");
}

/// Names that need escaping in a literal, or that are not UTF-8 (those
/// files are embedded inline, since their absolute path is not text).
pub fn make_awkward_names(root: &Path) {
    let names: [&[u8]; 7] = [
        b"q\"uote",
        b"back\\slash",
        b"line\nfeed",
        b"tab\tname",
        "e\u{301}".as_bytes(),
        b"f\xffo",
        b"'single'",
    ];
    for name in names {
        write_file(&child(root, name), name);
    }
    write_file(
        &child(root, b"d\xff").join("x"),
        b"inside a non-UTF-8 directory",
    );
    write_file(&child(root, b"dir\"\\").join("y"), b"y");
}

/// A file whose absolute, link-resolved path is not UTF-8 while the path the
/// walk takes to it is: a link into a directory whose name is not UTF-8.
pub fn make_inline_tree(root: &Path, target: &Path) {
    write_file(&target.join("data.bin"), &all_bytes());
    write_file(&target.join("empty"), b"");
    make_link(target, &root.join("link"));
    write_file(&root.join("plain.txt"), b"plain");
}

/// Links to links: a chain of three to a file, of two to a directory, and a
/// link whose target is given through a link to its directory.
pub fn make_link_chains(root: &Path) {
    write_file(&root.join("real/file.txt"), b"at the end of the chain");
    make_dir(&root.join("real/dir/inner"));
    make_link("real/file.txt", &root.join("one"));
    make_link("one", &root.join("two"));
    make_link("two", &root.join("three"));
    make_link("real/dir", &root.join("dir_one"));
    make_link("dir_one", &root.join("dir_two"));
    make_link("../dir_two/inner", &root.join("real/via"));
}

/// Empty directories, nested and side by side, and an empty file among them.
pub fn make_empty_dirs(root: &Path) {
    for dir in ["a", "a/b", "a/b/c", "d", "e/f"] {
        make_dir(&root.join(dir));
    }
    write_file(&root.join("e/empty.txt"), b"");
}

/// A chain of `depth` directories, each holding a file and the next.
pub fn make_deep_tree(root: &Path, depth: usize) {
    let mut dir = root.to_path_buf();
    for level in 0..depth {
        dir = dir.join(format!("d{level}"));
        write_file(&dir.join("f"), format!("level {level}").as_bytes());
    }
}

/// One directory of `width` files and a few directories, with names whose
/// byte order is not their numeric one.
pub fn make_wide_tree(root: &Path, width: usize) {
    for i in 0..width {
        write_file(&root.join(format!("f{i}.txt")), i.to_string().as_bytes());
    }
    for i in 0..4 {
        write_file(&root.join(format!("f{i}/x")), b"x");
    }
}
