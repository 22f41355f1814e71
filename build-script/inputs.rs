//! The files and variables the build reads, and telling cargo about them so
//! that an edit to any C++ file, either list or a compiler setting rebuilds
//! the archive, and nothing else does.

use std::fs;
use std::path::Path;

use crate::error::{self, Error, Result};
use crate::units::Unit;

/// The words of a list file (`src/flags.txt`): every whitespace-separated
/// word of its lines that are neither blank nor comments (starting with
/// `#`).
pub fn read_list(list: &Path) -> Result<Vec<String>> {
    let text = error::read_text(list)?;
    let mut words = Vec::new();
    for line in text.lines() {
        if !line.trim_start().starts_with('#') {
            for word in line.split_whitespace() {
                words.push(word.to_string());
            }
        }
    }
    Ok(words)
}

/// Tells cargo what the build read: the lists, every source of the units,
/// every header below `src/` and every variable the toolchain looked at
/// (`consulted`).
pub fn announce(root: &Path, lists: &[&str], units: &[Unit], consulted: &[String]) -> Result<()> {
    for file in lists {
        println!("cargo:rerun-if-changed={file}");
    }
    for unit in units {
        for file in &unit.sources {
            println!("cargo:rerun-if-changed={file}");
        }
    }
    announce_headers(root, &root.join("src"))?;
    for variable in consulted {
        println!("cargo:rerun-if-env-changed={variable}");
    }
    Ok(())
}

/// Every header below `dir`, in the order the directory lists them: cargo
/// looks at each one's time, whatever the order.
fn announce_headers(root: &Path, dir: &Path) -> Result<()> {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => return Err(Error::file("list", dir, e)),
    };
    for entry in entries {
        let entry = match entry {
            Ok(entry) => entry,
            Err(e) => return Err(Error::file("list", dir, e)),
        };
        let path = entry.path();
        let is_dir = match entry.file_type() {
            Ok(kind) => kind.is_dir(),
            Err(_) => false,
        };
        if is_dir {
            announce_headers(root, &path)?;
        } else if path.extension() == Some(std::ffi::OsStr::new("h")) {
            let relative = path.strip_prefix(root).unwrap_or(&path);
            println!("cargo:rerun-if-changed={}", relative.display());
        }
    }
    Ok(())
}
