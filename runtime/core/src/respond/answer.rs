//! An answer that owns what its body borrows, so that a server hands the body on
//! after the request and the responder are gone: the embedded bytes as they are,
//! or, live, the version of the tree they belong to, kept alive with them.

use std::borrow::Cow;
use std::sync::Arc;
use std::vec::Vec;

use super::current_responder::CurrentResponder;
use super::{HeaderValue, Headers, Response};

/// The answer to one request from a [`SourceResponder`](super::SourceResponder):
/// what a [`Response`] tells, with a body that lives on its own.
///
/// Only the `Location` of a redirect borrows the request target (`'t`); the body
/// is handed on with [`into_body`](Answer::into_body).
pub struct Answer<'t> {
    // Borrows what `kept` keeps alive: declared first, so that it goes first.
    response: Response<'static, 't>,
    body: Body,
    /// The responder that gave the response; `None` for an answer that borrows
    /// nothing.
    _kept: Option<Arc<CurrentResponder>>,
}

impl<'t> Answer<'t> {
    /// The answer `response` of `current`, kept alive for as long as its body
    /// lives.
    pub(crate) fn of(
        current: Arc<CurrentResponder>,
        response: Response<'static, 't>,
    ) -> Answer<'t> {
        let kind = if current.bodies_are_static() {
            Kind::Static(response.body)
        } else {
            Kind::Shared {
                _kept: current.clone(),
                bytes: response.body,
            }
        };
        Answer {
            response,
            body: Body { kind },
            _kept: Some(current),
        }
    }

    /// An answer whose body is `body`, owned.
    #[cfg(feature = "live")]
    pub(crate) fn owned(response: Response<'static, 't>, body: Vec<u8>) -> Answer<'t> {
        Answer {
            response,
            body: Body {
                kind: Kind::Owned(body),
            },
            _kept: None,
        }
    }

    /// The response, borrowed for as long as this answer lives.
    fn response(&self) -> &Response<'_, 't> {
        &self.response
    }

    /// The status code.
    pub fn status(&self) -> u16 {
        self.response.status()
    }

    /// The reason phrase that goes with [`status`](Answer::status) in HTTP/1.1.
    pub fn reason(&self) -> &'static str {
        self.response.reason()
    }

    /// The value of `Content-Length`, as [`Response::content_length`] tells it.
    pub fn content_length(&self) -> Option<usize> {
        self.response.content_length()
    }

    /// The header fields, as [`Response::headers`] gives them.
    pub fn headers(&self) -> Headers<'_, '_, 't> {
        self.response().headers()
    }

    /// The value of the header field `name` (ASCII case ignored), if the answer has
    /// it.
    pub fn header(&self, name: &str) -> Option<HeaderValue<'_>> {
        self.response().header(name)
    }

    /// The bytes to send after the header, as [`Response::body`] tells them.
    pub fn body(&self) -> &[u8] {
        self.body.as_ref()
    }

    /// The body, to hand on: see [`Body`].
    pub fn into_body(self) -> Body {
        self.body
    }
}

impl core::fmt::Debug for Answer<'_> {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        f.debug_struct("Answer")
            .field("status", &self.status())
            .field("body", &self.body)
            .finish_non_exhaustive()
    }
}

/// The body of an [`Answer`], which lives on its own: the embedded bytes as they
/// are (`&'static [u8]`) where the tree is the binary's, or, from a live tree, its
/// bytes with the version of the tree they belong to, shared.
///
/// It is `AsRef<[u8]>`, so `std::io::Cursor::new(body)` reads it with no copy. A
/// server whose body type takes `Cow<'static, [u8]>` (hyper's `Body` does, and so
/// do those of the `http-body` crates) gets it through [`into_cow`](Body::into_cow):
/// borrowed where it is the binary's bytes, so those reach the server as they are;
/// a copy of the bytes where it is shared with a live tree.
///
/// ```
/// use std::borrow::Cow;
/// use trove::respond::SourceResponder;
/// use trove::{Dir, DirEntry, File, Source};
///
/// static SITE: Source = Source::embedded(&Dir::new("", &[DirEntry::File(File::new("a.css", b"p { }"))]));
/// static RESPONDER: SourceResponder = SourceResponder::new(&SITE);
///
/// let body = RESPONDER.respond("GET", b"/a.css", &()).into_body();
/// let Cow::Borrowed(bytes) = body.into_cow() else { panic!("embedded bytes are borrowed") };
/// assert!(std::ptr::eq(bytes, SITE.snapshot()?.dir().file("a.css").unwrap().contents()));
/// # Ok::<(), trove::SourceError>(())
/// ```
pub struct Body {
    kind: Kind,
}

/// Where the bytes are.
enum Kind {
    Static(&'static [u8]),
    /// Bytes that the responder keeps alive, not truly `'static`: only ever lent
    /// out for as long as the body lives.
    Shared {
        _kept: Arc<CurrentResponder>,
        bytes: &'static [u8],
    },
    #[cfg(feature = "live")]
    Owned(Vec<u8>),
}

impl Body {
    /// The bytes as a `Cow`: borrowed where they are the binary's own, which a
    /// server's body type then takes without a copy; else a copy.
    pub fn into_cow(self) -> Cow<'static, [u8]> {
        match self.kind {
            Kind::Static(bytes) => Cow::Borrowed(bytes),
            Kind::Shared { bytes, .. } => Cow::Owned(bytes.to_vec()),
            #[cfg(feature = "live")]
            Kind::Owned(bytes) => Cow::Owned(bytes),
        }
    }

    /// The bytes where they live as long as the program: the embedded tree's.
    pub fn as_static(&self) -> Option<&'static [u8]> {
        match self.kind {
            Kind::Static(bytes) => Some(bytes),
            _ => None,
        }
    }
}

impl AsRef<[u8]> for Body {
    fn as_ref(&self) -> &[u8] {
        match &self.kind {
            Kind::Static(bytes) | Kind::Shared { bytes, .. } => bytes,
            #[cfg(feature = "live")]
            Kind::Owned(bytes) => bytes,
        }
    }
}

impl core::ops::Deref for Body {
    type Target = [u8];

    fn deref(&self) -> &[u8] {
        self.as_ref()
    }
}

impl From<Body> for Cow<'static, [u8]> {
    fn from(body: Body) -> Cow<'static, [u8]> {
        body.into_cow()
    }
}

impl From<Body> for Vec<u8> {
    fn from(body: Body) -> Vec<u8> {
        body.into_cow().into_owned()
    }
}

impl core::fmt::Debug for Body {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        let kind = match self.kind {
            Kind::Static(_) => "static",
            Kind::Shared { .. } => "shared",
            #[cfg(feature = "live")]
            Kind::Owned(_) => "owned",
        };
        f.debug_struct("Body")
            .field("kind", &kind)
            .field("len", &self.as_ref().len())
            .finish()
    }
}
