//! The build script's one failure type, and the file operations that end in
//! it. Every step returns it, and `main` alone prints it and ends the run,
//! once everything the steps held (a jobserver token, a running compiler)
//! has been given back on the way up.
//!
//! The script is compiled before anything else of the macro in every cold
//! build, so it stays plain: one non-generic path per operation, no traits
//! of its own.

use std::fs::{self, File};
use std::io;
use std::path::Path;

/// A failure of the build, as the one message cargo shows under "failed to
/// run custom build command".
pub struct Error(pub String);

pub type Result<T> = std::result::Result<T, Error>;

impl Error {
    pub fn new(message: String) -> Error {
        Error(message)
    }

    /// A file operation `what` on `path` that failed with `error`.
    pub fn file(what: &str, path: &Path, error: io::Error) -> Error {
        Error(format!("cannot {what} {}: {error}", path.display()))
    }
}

pub fn read_text(path: &Path) -> Result<String> {
    match fs::read_to_string(path) {
        Ok(text) => Ok(text),
        Err(e) => Err(Error::file("read", path, e)),
    }
}

pub fn read_bytes(path: &Path) -> Result<Vec<u8>> {
    match fs::read(path) {
        Ok(bytes) => Ok(bytes),
        Err(e) => Err(Error::file("read", path, e)),
    }
}

pub fn write(path: &Path, text: &str) -> Result<()> {
    match fs::write(path, text) {
        Ok(()) => Ok(()),
        Err(e) => Err(Error::file("write", path, e)),
    }
}

pub fn create(path: &Path) -> Result<File> {
    match File::create(path) {
        Ok(file) => Ok(file),
        Err(e) => Err(Error::file("create", path, e)),
    }
}

pub fn remove(path: &Path) -> Result<()> {
    match fs::remove_file(path) {
        Ok(()) => Ok(()),
        Err(e) => Err(Error::file("remove", path, e)),
    }
}
