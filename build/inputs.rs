//! The files and variables the build reads, and telling cargo about them so
//! that an edit to any C++ file, either list or a compiler setting rebuilds
//! the archive, and nothing else does.

use std::fs;
use std::path::{Path, PathBuf};

use crate::failure::fail;
use crate::toolchain::Toolchain;

/// The words of a list file (`src/sources.txt`, `src/flags.txt`): every
/// whitespace-separated word of its lines that are neither blank nor
/// comments (starting with `#`).
pub fn read_list(list: &Path) -> Vec<String> {
    let text = fs::read_to_string(list)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", list.display())));
    text.lines()
        .map(str::trim)
        .filter(|line| !line.starts_with('#'))
        .flat_map(str::split_whitespace)
        .map(String::from)
        .collect()
}

pub fn announce(root: &Path, lists: &[&str], sources: &[String], toolchain: &Toolchain) {
    for file in lists
        .iter()
        .copied()
        .chain(sources.iter().map(String::as_str))
    {
        println!("cargo:rerun-if-changed={file}");
    }
    let mut headers = Vec::new();
    collect_headers(&root.join("src"), &mut headers);
    headers.sort();
    for header in headers {
        let relative = header.strip_prefix(root).unwrap_or(&header);
        println!("cargo:rerun-if-changed={}", relative.display());
    }
    for variable in &toolchain.consulted {
        println!("cargo:rerun-if-env-changed={variable}");
    }
}

fn collect_headers(dir: &Path, headers: &mut Vec<PathBuf>) {
    let entries =
        fs::read_dir(dir).unwrap_or_else(|e| fail(&format!("cannot list {}: {e}", dir.display())));
    for entry in entries {
        let entry = entry.unwrap_or_else(|e| fail(&format!("cannot list {}: {e}", dir.display())));
        let path = entry.path();
        if entry.file_type().is_ok_and(|t| t.is_dir()) {
            collect_headers(&path, headers);
        } else if path.extension().is_some_and(|ext| ext == "h") {
            headers.push(path);
        }
    }
}
