//! Compiled into the test programs, not into the tests: the listing of an
//! embedded tree, in the format that `disk.rs` gives the tree on disk, made
//! only with `Dir::path`, `Dir::entries`, `File::path` and `File::contents`.

use crate::disk::{file_line, indent};

pub fn listing(dir: &trove::Dir<'_>) -> String {
    let mut out = String::new();
    list_dir(dir, 0, &mut out);
    out
}

fn list_dir(dir: &trove::Dir<'_>, depth: usize, out: &mut String) {
    out.push_str(&format!("{}D {:?}\n", indent(depth), dir.path()));
    for entry in dir.entries() {
        match entry {
            trove::DirEntry::Dir(sub) => list_dir(sub, depth + 1, out),
            trove::DirEntry::File(file) => {
                let line = file_line(file.path(), file.contents());
                out.push_str(&format!("{}{}\n", indent(depth + 1), line));
            }
        }
    }
}
