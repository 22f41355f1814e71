//! The files and variables the build reads, and telling cargo about them so
//! that an edit to any C++ file, either list or a compiler setting rebuilds
//! the archive, and nothing else does.

use std::fs;
use std::path::Path;

use crate::failure::fail;
use crate::toolchain::Toolchain;

/// The words of a list file (`src/sources.txt`, `src/flags.txt`): every
/// whitespace-separated word of its lines that are neither blank nor
/// comments (starting with `#`).
pub fn read_list(list: &Path) -> Vec<String> {
    let text = fs::read_to_string(list)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", list.display())));
    let mut words = Vec::new();
    for line in text.lines() {
        if !line.trim_start().starts_with('#') {
            push_words(line, &mut words);
        }
    }
    words
}

/// Appends the whitespace-separated words of `text` to `words`.
fn push_words(text: &str, words: &mut Vec<String>) {
    for word in text.split_whitespace() {
        words.push(word.to_string());
    }
}

pub fn announce(root: &Path, lists: &[&str], sources: &[String], toolchain: &Toolchain) {
    for file in lists
        .iter()
        .copied()
        .chain(sources.iter().map(String::as_str))
    {
        println!("cargo:rerun-if-changed={file}");
    }
    announce_headers(root, &root.join("src"));
    for variable in &toolchain.consulted {
        println!("cargo:rerun-if-env-changed={variable}");
    }
}

/// Every header below `dir`, in the order the directory lists them: cargo
/// looks at each one's time, whatever the order.
fn announce_headers(root: &Path, dir: &Path) {
    let entries =
        fs::read_dir(dir).unwrap_or_else(|e| fail(&format!("cannot list {}: {e}", dir.display())));
    for entry in entries {
        let entry = entry.unwrap_or_else(|e| fail(&format!("cannot list {}: {e}", dir.display())));
        let path = entry.path();
        if entry.file_type().is_ok_and(|t| t.is_dir()) {
            announce_headers(root, &path);
        } else if path.extension().is_some_and(|ext| ext == "h") {
            let relative = path.strip_prefix(root).unwrap_or(&path);
            println!("cargo:rerun-if-changed={}", relative.display());
        }
    }
}
