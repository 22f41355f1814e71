//! The build script's one failure type. Every step returns it, and `main`
//! alone prints it and ends the run, once everything the steps held (a
//! jobserver token, a running compiler) has been given back on the way up.

use std::fmt;

/// A failure of the build, as the one message cargo shows under "failed to
/// run custom build command".
#[derive(Debug)]
pub struct Error {
    message: String,
}

pub type Result<T> = std::result::Result<T, Error>;

impl Error {
    pub fn new(message: impl Into<String>) -> Error {
        Error {
            message: message.into(),
        }
    }

    /// A file operation `what` on `path` that failed with `error`.
    pub fn file(what: &str, path: &std::path::Path, error: std::io::Error) -> Error {
        Error::new(format!("cannot {what} {}: {error}", path.display()))
    }
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.message)
    }
}
