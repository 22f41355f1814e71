//! What a [`Responder`](super::Responder) decided: a status, header fields and a body.
//!
//! Every header value is either fixed text, text of the responder's own (a tag, a
//! content type) or built from numbers; the one part of a request that reaches a
//! header, the last segment and the query of a redirected target, is percent-encoded
//! on the way, so no value can hold a byte that ends a line.

use core::fmt::{self, Display, Write as _};

/// The answer to one request: status, header fields and body.
///
/// The server adds what belongs to the connection and the clock: the status line,
/// `Date`, `Connection`, and `Transfer-Encoding` should it not send
/// [`Content-Length`](Response::content_length) as given.
#[derive(Clone, Debug)]
pub struct Response<'s> {
    pub(crate) status: u16,
    pub(crate) body: &'s [u8],
    pub(crate) content_length: usize,
    pub(crate) content_type: Option<&'static str>,
    pub(crate) content_range: Option<ContentRange>,
    pub(crate) content_encoding: Option<&'static str>,
    pub(crate) etag: Option<&'s str>,
    /// `Cache-Control: no-cache`, `Accept-Ranges: bytes`: on what a file answers.
    pub(crate) file_headers: bool,
    pub(crate) vary: bool,
    pub(crate) location: Option<Location<'s>>,
    pub(crate) allow: bool,
}

impl<'s> Response<'s> {
    /// A response with `status` whose body is its reason phrase as plain text.
    pub(crate) fn plain(status: u16) -> Response<'s> {
        let body = reason_of(status).as_bytes();
        Response {
            status,
            body,
            content_length: body.len(),
            content_type: Some("text/plain; charset=utf-8"),
            content_range: None,
            content_encoding: None,
            etag: None,
            file_headers: false,
            vary: false,
            location: None,
            allow: false,
        }
    }

    /// The status code.
    pub fn status(&self) -> u16 {
        self.status
    }

    /// The reason phrase that goes with [`status`](Response::status) in HTTP/1.1.
    pub fn reason(&self) -> &'static str {
        reason_of(self.status)
    }

    /// The bytes to send after the header: a slice of the embedded file, or a short
    /// text for an error. Empty for `HEAD` and for 304, whose header fields still
    /// describe the body a `GET` would get.
    pub fn body(&self) -> &'s [u8] {
        self.body
    }

    /// The value of `Content-Length`, or `None` for a 304, which sends none. For
    /// `HEAD` it is the length of the body a `GET` would get.
    pub fn content_length(&self) -> Option<usize> {
        (self.status != 304).then_some(self.content_length)
    }

    /// The header fields, each a name and a value: `Content-Type`, `Content-Length`,
    /// `Content-Range`, `Content-Encoding`, `ETag`, `Cache-Control`, `Vary`,
    /// `Accept-Ranges`, `Location`, `Allow` and `X-Content-Type-Options`, those that
    /// apply, in that order.
    pub fn headers(&self) -> impl Iterator<Item = (&'static str, HeaderValue<'s>)> + '_ {
        let text = |value: &'s str| HeaderValue(Value::Text(value));
        [
            self.content_type.map(|value| ("Content-Type", text(value))),
            self.content_length()
                .map(|length| ("Content-Length", HeaderValue(Value::Number(length)))),
            self.content_range
                .map(|range| ("Content-Range", HeaderValue(Value::Range(range)))),
            self.content_encoding
                .map(|value| ("Content-Encoding", text(value))),
            self.etag.map(|value| ("ETag", text(value))),
            self.file_headers
                .then(|| ("Cache-Control", text("no-cache"))),
            self.vary.then(|| ("Vary", text("Accept-Encoding"))),
            (self.file_headers && self.status != 304).then(|| ("Accept-Ranges", text("bytes"))),
            self.location
                .map(|location| ("Location", HeaderValue(Value::Location(location)))),
            self.allow.then(|| ("Allow", text("GET, HEAD"))),
            Some(("X-Content-Type-Options", text("nosniff"))),
        ]
        .into_iter()
        .flatten()
    }

    /// The value of the header field `name` (ASCII case ignored), if the response
    /// has it.
    pub fn header(&self, name: &str) -> Option<HeaderValue<'s>> {
        self.headers()
            .find(|(known, _)| known.eq_ignore_ascii_case(name))
            .map(|(_, value)| value)
    }
}

/// The value of a response header field; [`Display`] writes it.
///
/// Fixed and precomputed values are text already ([`as_str`](HeaderValue::as_str));
/// numbers, ranges and redirect targets are written out when displayed, into whatever
/// buffer the server keeps, so deciding a response allocates nothing.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct HeaderValue<'s>(Value<'s>);

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
enum Value<'s> {
    Text(&'s str),
    Number(usize),
    Range(ContentRange),
    Location(Location<'s>),
}

impl<'s> HeaderValue<'s> {
    /// The value when it is text already, with nothing to write out.
    pub fn as_str(&self) -> Option<&'s str> {
        match self.0 {
            Value::Text(text) => Some(text),
            Value::Number(_) | Value::Range(_) | Value::Location(_) => None,
        }
    }
}

impl Display for HeaderValue<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.0 {
            Value::Text(text) => f.write_str(text),
            Value::Number(number) => write!(f, "{number}"),
            Value::Range(range) => range.fmt(f),
            Value::Location(location) => location.fmt(f),
        }
    }
}

/// `Content-Range` of a 206 or a 416.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum ContentRange {
    Part {
        first: usize,
        last: usize,
        complete: usize,
    },
    Unsatisfied {
        complete: usize,
    },
}

impl Display for ContentRange {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match *self {
            ContentRange::Part {
                first,
                last,
                complete,
            } => write!(f, "bytes {first}-{last}/{complete}"),
            ContentRange::Unsatisfied { complete } => write!(f, "bytes */{complete}"),
        }
    }
}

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

/// The reason phrase of each status a responder gives.
fn reason_of(status: u16) -> &'static str {
    match status {
        200 => "OK",
        206 => "Partial Content",
        301 => "Moved Permanently",
        304 => "Not Modified",
        400 => "Bad Request",
        404 => "Not Found",
        405 => "Method Not Allowed",
        412 => "Precondition Failed",
        416 => "Range Not Satisfiable",
        _ => "",
    }
}
