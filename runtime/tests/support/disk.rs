//! What a tree on disk should look like once embedded, worked out from the
//! disk alone with std::fs, as a listing that the test programs print for
//! the embedded tree in the same format.
//!
//! One line per entry, indented two spaces per level: `D "path"` for a
//! directory, then its entries; `F "path" <size> <hex bytes>` for a file.
//! Paths are debug-quoted, so any character in a name shows. The test
//! programs compile this file too, for `indent` and `file_line`.

use std::fmt::Write;
use std::fs;
use std::os::unix::ffi::OsStrExt;
use std::path::Path;

/// The listing of the tree under `root`.
pub fn listing(root: &Path) -> String {
    let mut out = String::new();
    list_dir(root, &[], 0, &mut out);
    out
}

fn list_dir(dir: &Path, names: &[Vec<u8>], depth: usize, out: &mut String) {
    let _ = writeln!(out, "{}D {:?}", indent(depth), path_text(names));
    let mut children: Vec<Vec<u8>> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("list {}: {e}", dir.display()))
        .map(|entry| {
            entry
                .expect("read an entry")
                .file_name()
                .as_bytes()
                .to_vec()
        })
        .collect();
    children.sort();
    for name in children {
        let path = dir.join(std::ffi::OsStr::from_bytes(&name));
        let mut child_names = names.to_vec();
        child_names.push(name);
        // Links are followed, as the macro follows them.
        let meta = fs::metadata(&path).unwrap_or_else(|e| panic!("stat {}: {e}", path.display()));
        if meta.is_dir() {
            list_dir(&path, &child_names, depth + 1, out);
        } else {
            let bytes = fs::read(&path).unwrap_or_else(|e| panic!("read {}: {e}", path.display()));
            let _ = writeln!(
                out,
                "{}{}",
                indent(depth + 1),
                file_line(&path_text(&child_names), &bytes)
            );
        }
    }
}

/// The relative path text of an entry: its names from below the root, joined
/// by "/", as lossy UTF-8, with every backslash made a "/".
fn path_text(names: &[Vec<u8>]) -> String {
    String::from_utf8_lossy(&names.join(&b'/')).replace('\\', "/")
}

pub fn indent(depth: usize) -> String {
    "  ".repeat(depth)
}

pub fn file_line(path: &str, bytes: &[u8]) -> String {
    let hex: String = bytes.iter().map(|b| format!("{b:02x}")).collect();
    format!("F {path:?} {} {hex}", bytes.len())
}
