//! The one error of reading a tree through a [`Source`](crate::Source).

use core::fmt;

/// Why a live tree could not be read: the message `trove!` would have given
/// at compile time for the same tree on disk, word for word ("\"site/x\" is
/// neither a file nor a directory", "Unable to read the entries in ...").
///
/// An embedded source never fails, and in a build without the `live` feature
/// no value of this type can exist; the type is the same in both builds, so
/// the code that handles it compiles unchanged.
#[derive(Clone, PartialEq, Eq)]
pub struct SourceError {
    message: Message,
}

#[cfg(feature = "live")]
type Message = std::sync::Arc<str>;

/// Without `live` nothing can fail, and the error has no values.
#[cfg(not(feature = "live"))]
#[derive(Clone, PartialEq, Eq)]
enum Message {}

impl SourceError {
    #[cfg(feature = "live")]
    pub(crate) fn new(message: String) -> SourceError {
        SourceError {
            message: message.into(),
        }
    }

    /// The message, as `trove!` would print it.
    pub fn message(&self) -> &str {
        #[cfg(feature = "live")]
        return &self.message;
        #[cfg(not(feature = "live"))]
        match self.message {}
    }
}

impl fmt::Display for SourceError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.message())
    }
}

impl fmt::Debug for SourceError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("SourceError").field(&self.message()).finish()
    }
}

#[cfg(feature = "std")]
impl std::error::Error for SourceError {}
