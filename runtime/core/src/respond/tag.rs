//! Entity tags: what tells versions of a file apart for caching.

use core::fmt::Write as _;

use super::inline::Inline;

/// The length of every tag: 16 hex digits in quotes.
const TAG_LEN: usize = 18;

/// A file's strong entity tag, quotes included. It is kept by value, so a response
/// carries its own and borrows nothing of the responder.
#[derive(Clone, Copy, Debug)]
pub(crate) struct Tag([u8; TAG_LEN]);

impl Tag {
    /// The tag of `contents`: its 64-bit FNV-1a hash in hex, quoted. It tells versions
    /// of a file apart; it is no defence against forgery.
    pub(crate) fn of(contents: &[u8]) -> Tag {
        let hash = contents
            .iter()
            .fold(0xcbf2_9ce4_8422_2325_u64, |hash, &byte| {
                (hash ^ u64::from(byte)).wrapping_mul(0x0000_0100_0000_01b3)
            });
        let mut text = Inline::<TAG_LEN>::new();
        // Exactly `TAG_LEN` bytes, which fit.
        let _ = write!(text, "\"{hash:016x}\"");
        let mut tag = [b'"'; TAG_LEN];
        tag.copy_from_slice(text.as_str().as_bytes());
        Tag(tag)
    }

    pub(crate) fn as_bytes(&self) -> &[u8] {
        &self.0
    }

    pub(crate) fn as_str(&self) -> &str {
        // Made of quotes and hex digits only.
        core::str::from_utf8(&self.0).unwrap_or_default()
    }
}
