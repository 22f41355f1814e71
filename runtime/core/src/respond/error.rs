//! Why a [`Builder`](super::Builder) could not make a responder.

use alloc::string::String;
use core::fmt;

use crate::PatternError;

/// An option given to a [`Builder`](super::Builder) that cannot be honoured; the
/// first one found, in the order the builder checks them: the mount prefix, the
/// patterns, then the fallback and not-found files.
///
/// ```
/// use trove::respond::Responder;
///
/// static TREE: trove::Dir = trove::Dir::new("", &[trove::DirEntry::File(trove::File::new("index.html", b""))]);
/// let error = Responder::builder(&TREE).not_found("404.html").build().unwrap_err();
/// assert_eq!(error.to_string(), "the not-found file `404.html` is not a file of the served directory");
/// ```
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct BuildError(Fault);

#[derive(Clone, Debug, PartialEq, Eq)]
pub(crate) enum Fault {
    /// A mount prefix with an empty, `.` or `..` segment.
    Mount(String),
    /// A fallback or not-found file that the served directory does not hold: which
    /// option, and the path given.
    MissingFile(&'static str, String),
    /// A fallback or not-found file with a name segment that begins with `.`, which
    /// the responder does not serve.
    Hidden(&'static str, String),
    /// A malformed pattern of `immutable`.
    Pattern(String, PatternError),
}

impl BuildError {
    pub(crate) fn new(fault: Fault) -> BuildError {
        BuildError(fault)
    }
}

impl fmt::Display for BuildError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match &self.0 {
            Fault::Mount(prefix) => write!(
                f,
                "the mount prefix `{prefix}` has an empty, `.` or `..` segment"
            ),
            Fault::MissingFile(option, path) => write!(
                f,
                "the {option} file `{path}` is not a file of the served directory"
            ),
            Fault::Hidden(option, path) => write!(
                f,
                "the {option} file `{path}` has a name segment that begins with `.`, \
                 which is not served without `dotfiles(true)`"
            ),
            Fault::Pattern(pattern, error) => {
                write!(f, "the pattern `{pattern}` is malformed: {error}")
            }
        }
    }
}

impl core::error::Error for BuildError {
    fn source(&self) -> Option<&(dyn core::error::Error + 'static)> {
        match &self.0 {
            Fault::Pattern(_, error) => Some(error),
            Fault::Mount(_) | Fault::MissingFile(..) | Fault::Hidden(..) => None,
        }
    }
}
