//! The `Location` of a redirect: the one header value taken from the request, each
//! byte that could end a line or change what the value means percent-encoded.

use core::fmt::{self, Display, Write as _};

/// Where a directory asked for without its trailing `/` is: relative to the request,
/// the last segment of the request's path and a `/`, then the request's query.
/// Relative, it holds wherever a router mounts the tree; taken from the request, it
/// holds when an escaped `/` (`%2F`) put two path components in that segment.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) struct Location<'s> {
    pub(crate) segment: &'s [u8],
    pub(crate) query: Option<&'s [u8]>,
}

impl Display for Location<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        // A `:` could make the segment read as a scheme, so it is encoded.
        write_encoded(f, self.segment, b"!$&'()*+,;=@")?;
        f.write_char('/')?;
        if let Some(query) = self.query {
            f.write_char('?')?;
            write_encoded(f, query, b"!$&'()*+,;=:@/?")?;
        }
        Ok(())
    }
}

/// `text` with every byte percent-encoded but unreserved ones, those in `keep` and
/// escapes that are already well formed.
fn write_encoded(f: &mut fmt::Formatter<'_>, text: &[u8], keep: &[u8]) -> fmt::Result {
    let mut rest = text;
    while let Some((&byte, tail)) = rest.split_first() {
        let escape = byte == b'%'
            && matches!(tail, [high, low, ..]
                if high.is_ascii_hexdigit() && low.is_ascii_hexdigit());
        if escape || is_unreserved(byte) || keep.contains(&byte) {
            f.write_char(char::from(byte))?;
        } else {
            write!(f, "%{byte:02X}")?;
        }
        rest = tail;
    }
    Ok(())
}

fn is_unreserved(byte: u8) -> bool {
    byte.is_ascii_alphanumeric() || matches!(byte, b'-' | b'.' | b'_' | b'~')
}
