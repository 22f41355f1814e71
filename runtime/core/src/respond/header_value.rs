//! The value of one response header field, as text a server can copy as it is.
//!
//! Fixed and precomputed values are borrowed text. Numbers, ranges and the
//! `Location` of a redirect are written out when asked for: straight into the
//! server's buffer through [`Display`], or, for [`HeaderValue::as_str`], once into a
//! buffer inside the value, so handing a value out allocates nothing. The one
//! exception is a `Location` too long for that buffer, which only a long directory
//! name or query can make: its text goes to the heap.

use alloc::string::String;
use core::cell::OnceCell;
use core::fmt::{self, Display, Write as _};

use super::inline::Inline;
use super::location::Location;
use super::range::ContentRange;

/// The value of a response header field: visible ASCII and spaces only.
///
/// [`as_str`](HeaderValue::as_str) and [`as_bytes`](HeaderValue::as_bytes) give the
/// text, in the shape `http::HeaderValue::from_str` and `from_bytes` take; a server
/// that writes into a buffer of its own uses [`Display`], which writes numbers
/// straight into it. A value is `Send` but not `Sync`: `as_str` writes the text of a
/// number into the value itself, on first use.
///
/// ```
/// use trove::respond::Responder;
///
/// static TREE: trove::Dir = trove::Dir::new("", &[trove::DirEntry::File(trove::File::new("a.txt", b"abc"))]);
/// let responder = Responder::new(&TREE);
/// let answer = responder.respond("GET", b"/a.txt", &[("Range", "bytes=1-")]);
/// assert_eq!(answer.header("Content-Range").unwrap().as_str(), "bytes 1-2/3");
/// assert_eq!(answer.header("Content-Length").unwrap().as_bytes(), b"2");
/// assert_eq!(answer.header("Content-Length").unwrap().to_string(), "2");
/// ```
#[derive(Clone, Debug)]
pub struct HeaderValue<'v> {
    value: Value<'v>,
    /// The text of a value that is not text already, written on the first call of
    /// [`as_str`](HeaderValue::as_str).
    text: OnceCell<Written>,
}

/// What a value is made of.
#[derive(Clone, Copy, Debug)]
pub(crate) enum Value<'v> {
    Text(&'v str),
    Number(usize),
    Range(ContentRange),
    Location(Location<'v>),
}

#[derive(Clone, Debug)]
enum Written {
    Inline(Inline),
    Heap(String),
}

impl<'v> HeaderValue<'v> {
    pub(crate) fn new(value: Value<'v>) -> HeaderValue<'v> {
        HeaderValue {
            value,
            text: OnceCell::new(),
        }
    }

    /// The value as text.
    pub fn as_str(&self) -> &str {
        match self.value {
            Value::Text(text) => text,
            _ => match self.text.get_or_init(|| Written::of(self)) {
                Written::Inline(text) => text.as_str(),
                Written::Heap(text) => text,
            },
        }
    }

    /// The value as bytes.
    pub fn as_bytes(&self) -> &[u8] {
        self.as_str().as_bytes()
    }
}

impl Written {
    /// The text that `value` displays as, inline when it fits.
    fn of(value: &HeaderValue<'_>) -> Written {
        let mut inline = Inline::new();
        if write!(inline, "{value}").is_ok() {
            return Written::Inline(inline);
        }
        let mut length = Length(0);
        let _ = write!(length, "{value}");
        let mut heap = String::with_capacity(length.0);
        // Writing to a `String` cannot fail.
        let _ = write!(heap, "{value}");
        Written::Heap(heap)
    }
}

/// Counts the bytes written, to allocate a text once.
struct Length(usize);

impl fmt::Write for Length {
    fn write_str(&mut self, text: &str) -> fmt::Result {
        self.0 += text.len();
        Ok(())
    }
}

impl Display for HeaderValue<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.value {
            Value::Text(text) => f.write_str(text),
            Value::Number(number) => number.fmt(f),
            Value::Range(range) => range.fmt(f),
            Value::Location(location) => location.fmt(f),
        }
    }
}

impl PartialEq for HeaderValue<'_> {
    fn eq(&self, other: &Self) -> bool {
        self.as_str() == other.as_str()
    }
}

impl Eq for HeaderValue<'_> {}

impl AsRef<str> for HeaderValue<'_> {
    fn as_ref(&self) -> &str {
        self.as_str()
    }
}

impl AsRef<[u8]> for HeaderValue<'_> {
    fn as_ref(&self) -> &[u8] {
        self.as_bytes()
    }
}
