//! The files and variables the build reads, and telling cargo about them so
//! that an edit to any C++ file, either list or a compiler setting rebuilds
//! the archive, and nothing else does.

use std::fs;
use std::path::Path;

use crate::error::{Error, Result};
use crate::toolchain::Toolchain;
use crate::units::Unit;

/// The words of a list file (`src/flags.txt`): every whitespace-separated
/// word of its lines that are neither blank nor comments (starting with
/// `#`).
pub fn read_list(list: &Path) -> Result<Vec<String>> {
    let text = fs::read_to_string(list).map_err(|e| Error::file("read", list, e))?;
    let mut words = Vec::new();
    for line in text.lines() {
        if !line.trim_start().starts_with('#') {
            push_words(line, &mut words);
        }
    }
    Ok(words)
}

/// Appends the whitespace-separated words of `text` to `words`.
fn push_words(text: &str, words: &mut Vec<String>) {
    for word in text.split_whitespace() {
        words.push(word.to_string());
    }
}

/// Tells cargo what the build read: the lists, every source of the units,
/// every header below `src/` and every variable the toolchain looked at.
pub fn announce(root: &Path, lists: &[&str], units: &[Unit], toolchain: &Toolchain) -> Result<()> {
    let sources = units.iter().flat_map(|unit| &unit.sources);
    for file in lists.iter().copied().chain(sources.map(String::as_str)) {
        println!("cargo:rerun-if-changed={file}");
    }
    announce_headers(root, &root.join("src"))?;
    for variable in &toolchain.consulted {
        println!("cargo:rerun-if-env-changed={variable}");
    }
    Ok(())
}

/// Every header below `dir`, in the order the directory lists them: cargo
/// looks at each one's time, whatever the order.
fn announce_headers(root: &Path, dir: &Path) -> Result<()> {
    let unlisted = |e| Error::file("list", dir, e);
    for entry in fs::read_dir(dir).map_err(unlisted)? {
        let entry = entry.map_err(unlisted)?;
        let path = entry.path();
        if entry.file_type().is_ok_and(|t| t.is_dir()) {
            announce_headers(root, &path)?;
        } else if path.extension().is_some_and(|ext| ext == "h") {
            let relative = path.strip_prefix(root).unwrap_or(&path);
            println!("cargo:rerun-if-changed={}", relative.display());
        }
    }
    Ok(())
}
