//! What a [`Responder`](super::Responder) decided: a status, header fields and a body.
//!
//! Every header value is either fixed text, text of the responder's own (a tag, a
//! content type) or built from numbers; the one part of a request that reaches a
//! header, the last segment and the query of a redirected target, is percent-encoded
//! on the way, so no value can hold a byte that ends a line.

use super::header_value::{HeaderValue, Value};
use super::location::Location;
use super::range::ContentRange;
use super::tag::Tag;

/// The answer to one request: status, header fields and body.
///
/// The body borrows the tree (`'a`, as the [`Responder`](super::Responder) does), so
/// it outlives the request: with a `'static` tree it is `&'static [u8]`. Only the
/// `Location` of a redirect is taken from the request target (`'t`).
///
/// The server adds what belongs to the connection and the clock: the status line,
/// `Date`, `Connection`, and `Transfer-Encoding` should it not send
/// [`Content-Length`](Response::content_length) as given.
#[derive(Clone, Debug)]
pub struct Response<'a, 't> {
    pub(crate) status: u16,
    pub(crate) body: &'a [u8],
    pub(crate) content_length: usize,
    pub(crate) content_type: Option<&'static str>,
    pub(crate) content_range: Option<ContentRange>,
    pub(crate) content_encoding: Option<&'static str>,
    pub(crate) etag: Option<Tag>,
    /// `Cache-Control` and `Accept-Ranges: bytes`: on what a file answers.
    pub(crate) cache_control: Option<&'static str>,
    pub(crate) vary: Vary,
    pub(crate) location: Option<Location<'t>>,
    pub(crate) allow: bool,
    /// Why the live tree on disk is not the one answered from, as header text.
    pub(crate) failure: Option<&'a str>,
}

/// The names of the fields a response may have, in the order
/// [`headers`](Response::headers) gives them.
const FIELDS: [&str; 12] = [
    "Content-Type",
    "Content-Length",
    "Content-Range",
    "Content-Encoding",
    "ETag",
    "Cache-Control",
    "Vary",
    "Accept-Ranges",
    "Location",
    "Allow",
    "X-Content-Type-Options",
    "X-Trove-Failure",
];

impl<'a, 't> Response<'a, 't> {
    /// A response with `status` whose body is its reason phrase as plain text.
    pub(crate) fn plain(status: u16) -> Response<'a, 't> {
        let body = reason_of(status).as_bytes();
        Response {
            status,
            body,
            content_length: body.len(),
            content_type: Some("text/plain; charset=utf-8"),
            content_range: None,
            content_encoding: None,
            etag: None,
            cache_control: None,
            vary: Vary::default(),
            location: None,
            allow: false,
            failure: None,
        }
    }

    /// `500` with `message` as its plain-text body (empty for a `HEAD`, with
    /// the length of the `GET`'s).
    #[cfg(feature = "std")]
    pub(crate) fn server_error(message: &'a [u8], head: bool) -> Response<'a, 't> {
        let mut response = Response::plain(500);
        response.content_length = message.len();
        response.body = if head { b"" } else { message };
        response
    }

    /// `200` with `body`, the JSON answer of the endpoint that a live page asks.
    #[cfg(feature = "live")]
    pub(crate) fn live_answer(body: &'a [u8]) -> Response<'a, 't> {
        let mut response = Response::plain(200);
        response.body = body;
        response.content_length = body.len();
        response.content_type = Some("application/json");
        response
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
    pub fn body(&self) -> &'a [u8] {
        self.body
    }

    /// The value of `Content-Length`, or `None` for a 304, which sends none. For
    /// `HEAD` it is the length of the body a `GET` would get.
    pub fn content_length(&self) -> Option<usize> {
        (self.status != 304).then_some(self.content_length)
    }

    /// The header fields, each a name and a value: `Content-Type`, `Content-Length`,
    /// `Content-Range`, `Content-Encoding`, `ETag`, `Cache-Control`, `Vary`,
    /// `Accept-Ranges`, `Location`, `Allow`, `X-Content-Type-Options` and, from a live
    /// tree that cannot be read, `X-Trove-Failure`, those that apply, in that order.
    pub fn headers(&self) -> Headers<'_, 'a, 't> {
        Headers {
            response: self,
            next: 0,
        }
    }

    /// The value of the header field `name` (ASCII case ignored), if the response
    /// has it.
    pub fn header(&self, name: &str) -> Option<HeaderValue<'_>> {
        let field = FIELDS
            .iter()
            .position(|known| known.eq_ignore_ascii_case(name))?;
        self.field(field)
    }

    /// The value of the field `FIELDS[field]`, if the response has it.
    #[inline]
    fn field(&self, field: usize) -> Option<HeaderValue<'_>> {
        let text = Value::Text;
        let value = match field {
            0 => self.content_type.map(text),
            1 => self.content_length().map(Value::Number),
            2 => self.content_range.map(Value::Range),
            3 => self.content_encoding.map(text),
            4 => self.etag.as_ref().map(|tag| text(tag.as_str())),
            5 => self.cache_control.map(text),
            6 => self.vary.value().map(text),
            7 => (self.cache_control.is_some() && self.status != 304).then_some(text("bytes")),
            8 => self.location.map(Value::Location),
            9 => self.allow.then_some(text("GET, HEAD")),
            10 => Some(text("nosniff")),
            11 => self.failure.map(text),
            _ => None,
        };
        value.map(HeaderValue::new)
    }
}

/// The header fields of a [`Response`], each a name and its value; made by
/// [`Response::headers`].
#[derive(Clone, Debug)]
pub struct Headers<'r, 'a, 't> {
    response: &'r Response<'a, 't>,
    next: usize,
}

impl<'r> Iterator for Headers<'r, '_, '_> {
    type Item = (&'static str, HeaderValue<'r>);

    // Inlined into the server's loop over the fields, as a generic iterator would be.
    #[inline]
    fn next(&mut self) -> Option<Self::Item> {
        while let Some(&name) = FIELDS.get(self.next) {
            self.next += 1;
            if let Some(value) = self.response.field(self.next - 1) {
                return Some((name, value));
            }
        }
        None
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (0, Some(FIELDS.len() - self.next))
    }
}

impl core::iter::FusedIterator for Headers<'_, '_, '_> {}

/// What of the request, besides the method and the target, the answer depended on:
/// the fields `Vary` names, for caches.
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub(crate) struct Vary {
    /// `Accept-Encoding`, where the file has a precompressed sibling.
    pub(crate) encoding: bool,
    /// The fields that tell a navigation, where a fallback answered a missing file
    /// or would have.
    pub(crate) navigation: bool,
}

impl Vary {
    fn value(self) -> Option<&'static str> {
        match (self.encoding, self.navigation) {
            (false, false) => None,
            (true, false) => Some("Accept-Encoding"),
            (false, true) => Some(NAVIGATION),
            (true, true) => Some(ENCODING_AND_NAVIGATION),
        }
    }
}

/// The fields that [`is_navigation`](super::navigation::is_navigation) reads.
const NAVIGATION: &str = "Accept, Sec-Fetch-Dest, Sec-Fetch-Mode";
const ENCODING_AND_NAVIGATION: &str = "Accept-Encoding, Accept, Sec-Fetch-Dest, Sec-Fetch-Mode";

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
        500 => "Internal Server Error",
        _ => "",
    }
}
