//! Directories reached by path, where the descriptor calls are not declared.
//!
//! Each directory is checked with `symlink_metadata` and then used by path, so another
//! process that swaps a directory below the base for a link between the check and the
//! use can redirect what follows. Files are still created under a fresh name and
//! renamed over their real one, so no existing file is written through and no error
//! leaves part of a file under its real name.

use std::fs::{self, OpenOptions};
use std::io::{self, Write};
use std::path::{Path, PathBuf};

use super::{create_unused, not_a_directory, DiskDir};

/// Where the system's flag values are not declared here, files are opened
/// without one: a fifo swapped in for a file after its status was taken
/// would make the live source's read wait.
#[cfg(all(feature = "live", unix))]
// Where this is compiled for its own tests only, the other disk's is used.
#[cfg_attr(test, allow(dead_code))]
pub(crate) const OPEN_NONBLOCK: std::ffi::c_int = 0;

/// Nor are those of an inotify descriptor, so the live source goes without
/// one: without word of writers closing their files.
#[cfg(all(feature = "live", any(target_os = "linux", target_os = "android")))]
#[cfg_attr(test, allow(dead_code))]
pub(crate) const WATCH_FLAGS: Option<std::ffi::c_int> = None;

/// A directory the writer reaches by its path.
pub(crate) struct Handle(PathBuf);

pub(crate) fn open_base(base: &Path) -> io::Result<Handle> {
    fs::create_dir_all(base)?;
    Ok(Handle(base.to_path_buf()))
}

impl DiskDir for Handle {
    fn subdir(&self, name: &str) -> io::Result<Handle> {
        let dir = self.0.join(name);
        match fs::create_dir(&dir) {
            Err(error) if error.kind() != io::ErrorKind::AlreadyExists => return Err(error),
            _ => {}
        }
        let meta = fs::symlink_metadata(&dir)?;
        if !meta.is_dir() {
            return Err(not_a_directory(meta.is_symlink()));
        }
        Ok(Handle(dir))
    }

    fn put_file(&self, name: &str, contents: &[u8]) -> io::Result<()> {
        let (temp, mut file) = self.create_temp()?;
        let target = self.0.join(name);
        let result = file.write_all(contents).and_then(|()| {
            drop(file);
            fs::rename(&temp, &target).map_err(|error| directory_in_the_way(&target, error))
        });
        if result.is_err() {
            let _ = fs::remove_file(&temp);
        }
        result
    }
}

/// Windows refuses to rename a file over a directory with "access denied"; such a
/// failure is named as the other systems name it.
fn directory_in_the_way(target: &Path, error: io::Error) -> io::Error {
    match fs::symlink_metadata(target) {
        Ok(meta) if meta.is_dir() => io::ErrorKind::IsADirectory.into(),
        _ => error,
    }
}

impl Handle {
    fn create_temp(&self) -> io::Result<(PathBuf, fs::File)> {
        create_unused(|temp| {
            let temp = self.0.join(temp);
            let file = OpenOptions::new()
                .write(true)
                .create_new(true)
                .open(&temp)?;
            Ok((temp, file))
        })
    }
}
