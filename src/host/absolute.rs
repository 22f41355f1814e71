//! A root path made absolute against the compiler's working directory, for a
//! program that reads the tree at run time from wherever it runs: the path
//! the macro would walk, anchored where the macro would walk it.

use std::path::Path;

/// `root` joined to the working directory unless it is absolute already, as
/// bytes (the directory need not be UTF-8). Nothing is resolved or cleaned
/// up, so a root that is a link is followed when the tree is read. The empty
/// root names no directory for the macro and stays empty; where the working
/// directory cannot be had, `root` stays as it is.
pub(crate) fn against_working_directory(root: &str) -> Vec<u8> {
    let path = Path::new(root);
    if root.is_empty() || path.is_absolute() {
        return root.as_bytes().to_vec();
    }
    match std::env::current_dir() {
        Ok(directory) => directory.join(path).into_os_string().into_encoded_bytes(),
        Err(_) => root.as_bytes().to_vec(),
    }
}

#[cfg(all(test, unix))]
mod tests {
    use super::*;

    #[test]
    fn relative_roots_are_anchored_and_nothing_else_changes() {
        let here = std::env::current_dir().unwrap().into_os_string();
        let mut anchored = here.clone().into_encoded_bytes();
        anchored.extend_from_slice(b"/./assets/");
        assert_eq!(against_working_directory("./assets/"), anchored);
        assert_eq!(against_working_directory("/a/../b/"), b"/a/../b/");
        assert_eq!(against_working_directory(""), b"");
    }
}
