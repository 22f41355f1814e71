//! Snapshots of what lies on disk, for the tests of `write_to`: every path
//! below a directory with a file's bytes, a link's target or a mark for
//! anything else, nothing followed or opened.

use std::collections::BTreeMap;
use std::fs;
use std::path::Path;

/// Everything below `base`: each path relative to it, with a file's bytes or `None` for
/// a directory. A symbolic link stands as `-> ` and its target, anything else that is
/// not a file as `<special>`; neither is followed or opened.
pub fn on_disk(base: &Path) -> BTreeMap<String, Option<Vec<u8>>> {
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
                .replace(std::path::MAIN_SEPARATOR, "/");
            let kind = fs::symlink_metadata(&path).unwrap().file_type();
            let contents = if kind.is_dir() {
                pending.push(path);
                None
            } else if kind.is_file() {
                Some(fs::read(&path).unwrap())
            } else if kind.is_symlink() {
                let target = fs::read_link(&path).unwrap();
                Some(format!("-> {}", target.display()).into_bytes())
            } else {
                Some(b"<special>".to_vec())
            };
            found.insert(relative, contents);
        }
    }
    found
}

pub fn expect(entries: &[(&str, Option<&[u8]>)]) -> BTreeMap<String, Option<Vec<u8>>> {
    entries
        .iter()
        .map(|(path, contents)| (path.to_string(), contents.map(<[u8]>::to_vec)))
        .collect()
}
