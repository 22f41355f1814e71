//! A fixed buffer of text, for values written out without the heap: a header
//! value's number or range, a file's tag.

use core::fmt;

/// The most bytes a header value holds inline: enough for a `Content-Range` of a file
/// up to a terabyte.
const INLINE: usize = 46;

/// A fixed buffer of text that refuses what does not fit.
#[derive(Clone, Copy, Debug)]
pub(crate) struct Inline<const N: usize = INLINE> {
    /// At most `N`, which is below 256.
    len: u8,
    bytes: [u8; N],
}

impl<const N: usize> Inline<N> {
    pub(crate) fn new() -> Inline<N> {
        Inline {
            len: 0,
            bytes: [0; N],
        }
    }

    pub(crate) fn as_str(&self) -> &str {
        // Only whole texts are ever written.
        core::str::from_utf8(&self.bytes[..usize::from(self.len)]).unwrap_or_default()
    }
}

impl<const N: usize> fmt::Write for Inline<N> {
    fn write_str(&mut self, text: &str) -> fmt::Result {
        let start = usize::from(self.len);
        let end = start + text.len();
        let slot = self.bytes.get_mut(start..end).ok_or(fmt::Error)?;
        slot.copy_from_slice(text.as_bytes());
        // `end` is at most `N`.
        self.len = end as u8;
        Ok(())
    }
}
