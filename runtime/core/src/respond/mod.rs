//! Serving a tree over HTTP from any server: a [`Responder`] decides the status, the
//! header fields and the body of the answer to a request; the server reads the request
//! and writes the answer.
//!
//! It answers `GET` and `HEAD` for the files of a directory the way a static file
//! server does, and takes the request target in origin form (`/a/b?q`) or absolute
//! form (`http://host/a/b?q`):
//!
//! - the target is percent-decoded; a malformed escape, bytes that are not UTF-8, a
//!   `..` segment, or a control byte or space anywhere in the target get 400, any
//!   other method 405 with `Allow: GET, HEAD`;
//! - an entry with a name segment that begins with `.` (`.env`, `.git/config`) is
//!   answered as a file the tree does not hold (404), however the target spells it,
//!   except below `.well-known/` at the top; [`dotfiles`](Builder::dotfiles) serves
//!   them;
//! - a directory is answered with its `index.html`; asked for without its trailing
//!   `/`, it is redirected there (301), with a `Location` relative to the request
//!   (`docs/`, and the query), so it holds wherever a router mounts the tree;
//! - a file gets its [`mime_type`](crate::File::mime_type), its length,
//!   `X-Content-Type-Options: nosniff`, `Cache-Control: no-cache` (or a long-lived
//!   policy, see below) and a strong `ETag` computed from its contents when the
//!   responder is made;
//! - `If-None-Match` (304) and `If-Match` (412) take lists, `*` and repeated lines;
//! - one `bytes` range (`0-99`, `100-`, `-100`) gets 206 with `Content-Range`, one
//!   past the end 416; `If-Range` must name the tag; several ranges get the whole file;
//! - where the tree holds `app.js.br` or `app.js.gz` beside `app.js`, a request for
//!   `app.js` whose `Accept-Encoding` allows the coding gets that file with
//!   `Content-Encoding`, the type of `app.js` and the sibling's own tag, and every
//!   answer for `app.js` carries `Vary: Accept-Encoding`.
//!
//! Making a responder walks the tree once and allocates its table; answering a
//! request allocates nothing and reads no file: the body is a slice of the embedded
//! bytes. Nothing of the request is copied into a header field but the last segment
//! and the query of a redirected target, percent-encoded.
//!
//! The server keeps to its side: reading the request line and header fields and
//! refusing malformed ones, `Host`, limits on size and time, and the fields `Date` and
//! `Connection`. The answer to a `HEAD` has an empty body and the `Content-Length` of
//! the `GET`. The example `examples/serve` is such a server on the standard
//! library's `TcpListener`.
//!
//! ```
//! use std::sync::LazyLock;
//! use trove::respond::Responder;
//!
//! // Yours might be `trove::trove!("$CARGO_MANIFEST_DIR/site")`.
//! static SITE: trove::Dir = trove::Dir::new("", &[
//!     trove::DirEntry::Dir(trove::Dir::new("css", &[
//!         trove::DirEntry::File(trove::File::new("css/site.css", b"body { margin: 0 }")),
//!     ])),
//!     trove::DirEntry::File(trove::File::new("index.HTML", b"<!doctype html>")),
//! ]);
//! static RESPONDER: LazyLock<Responder> = LazyLock::new(|| Responder::new(&SITE));
//!
//! let headers = [("Host", "localhost"), ("Accept-Encoding", "gzip, br")];
//! let response = RESPONDER.respond("GET", b"/index.HTML", &headers);
//! assert_eq!(response.status(), 200);
//! assert_eq!(response.header("Content-Type").unwrap().to_string(), "text/html; charset=utf-8");
//! assert_eq!(response.body(), SITE.file("index.HTML").unwrap().contents());
//!
//! let response = RESPONDER.respond("GET", b"/css", &headers);
//! assert_eq!((response.status(), response.header("Location").unwrap().to_string()), (301, "css/".into()));
//! ```
//!
//! # Options
//!
//! [`Responder::builder`] adds what sites need, each off unless asked for, so
//! [`Responder::new`] answers as described above: a [fallback](Builder::fallback)
//! file that a single-page app's client-side routes get (a browser's navigation to a
//! target that names no file, told by `Sec-Fetch-Dest`, `Sec-Fetch-Mode` or else
//! `Accept: text/html`; never a script, style sheet or image), a
//! [not-found](Builder::not_found) page, `Cache-Control: public, max-age=31536000, immutable` for files whose names
//! change with their contents ([`immutable`](Builder::immutable), by a pattern such
//! as `assets/*-[0-9a-f]*.js`), a [mount](Builder::mount) prefix such as
//! `/static/`, and [serving the entries](Builder::dotfiles) whose names begin with
//! `.`. Outside the prefix a target is answered 404; a router that sends such
//! targets elsewhere asks [`Responder::serves`] first. An option that cannot be
//! honoured (a malformed pattern, a file the tree does not hold) is a [`BuildError`].
//!
//! # In a framework
//!
//! A handler hands over the method, the target and the header fields, and copies
//! the status and the header values into the framework's response type. The body
//! borrows the tree, not the request, so with `RESPONDER` a `static` over a `static`
//! tree it is `&'static [u8]` and goes into the response without a copy, although
//! the request is dropped first. Every header value is text already
//! ([`HeaderValue::as_str`], [`as_bytes`](HeaderValue::as_bytes)), in the shape the
//! `http` crate's `HeaderValue::from_str` and `from_bytes` take. For a framework
//! built on the `http` crate's types (hyper, axum and others) that is this much
//! (here over stand-ins of those types, so that the example compiles on its own):
//!
//! ```
//! # use std::sync::LazyLock;
//! # use trove::respond::Responder;
//! # mod http {
//! #     pub struct HeaderValue(Vec<u8>);
//! #     impl HeaderValue {
//! #         pub fn from_str(text: &str) -> Result<HeaderValue, ()> { Ok(HeaderValue(text.into())) }
//! #         pub fn as_bytes(&self) -> &[u8] { &self.0 }
//! #     }
//! #     pub struct Request<B> { pub target: String, pub fields: Vec<(String, HeaderValue)>, pub body: B }
//! #     pub struct Method<'r>(&'r str);
//! #     impl Method<'_> { pub fn as_str(&self) -> &str { self.0 } }
//! #     pub struct Uri<'r>(&'r str);
//! #     pub struct PathAndQuery<'r>(&'r str);
//! #     impl<'r> PathAndQuery<'r> { pub fn as_str(&self) -> &'r str { self.0 } }
//! #     impl<'r> Uri<'r> { pub fn path_and_query(&self) -> Option<PathAndQuery<'r>> { Some(PathAndQuery(self.0)) } }
//! #     pub struct HeaderMap<'r>(&'r [(String, HeaderValue)]);
//! #     impl<'r> HeaderMap<'r> {
//! #         pub fn get_all(&self, name: &'r str) -> GetAll<'r> { GetAll(self.0, name) }
//! #     }
//! #     pub struct GetAll<'r>(&'r [(String, HeaderValue)], &'r str);
//! #     impl<'r> GetAll<'r> {
//! #         pub fn iter(&self) -> impl Iterator<Item = &'r HeaderValue> + 'r {
//! #             let name = self.1;
//! #             self.0.iter().filter(move |(known, _)| known.eq_ignore_ascii_case(name)).map(|(_, value)| value)
//! #         }
//! #     }
//! #     impl<B> Request<B> {
//! #         pub fn method(&self) -> Method<'_> { Method("GET") }
//! #         pub fn uri(&self) -> Uri<'_> { Uri(&self.target) }
//! #         pub fn headers(&self) -> HeaderMap<'_> { HeaderMap(&self.fields) }
//! #     }
//! #     pub struct Response<B> { pub status: u16, pub fields: Vec<(String, HeaderValue)>, pub body: B }
//! #     impl Response<()> { pub fn builder() -> Builder { Builder(Response { status: 200, fields: Vec::new(), body: () }) } }
//! #     pub struct Builder(Response<()>);
//! #     impl Builder {
//! #         pub fn status(mut self, status: u16) -> Builder { self.0.status = status; self }
//! #         pub fn header(mut self, name: &str, value: &str) -> Builder {
//! #             self.0.fields.push((name.into(), HeaderValue::from_str(value).unwrap()));
//! #             self
//! #         }
//! #         pub fn body<B>(self, body: B) -> Result<Response<B>, ()> {
//! #             Ok(Response { status: self.0.status, fields: self.0.fields, body })
//! #         }
//! #     }
//! # }
//! # /// Like hyper's `Body`, it takes borrowed bytes only when they are `'static`.
//! # struct Body(&'static [u8]);
//! # impl From<&'static [u8]> for Body { fn from(bytes: &'static [u8]) -> Body { Body(bytes) } }
//! # static SITE: trove::Dir = trove::Dir::new("", &[trove::DirEntry::File(trove::File::new("app.js", b"let x;"))]);
//! static RESPONDER: LazyLock<Responder> = LazyLock::new(|| Responder::new(&SITE));
//!
//! fn static_files(request: http::Request<Body>) -> http::Response<Body> {
//!     let headers = |name: &str, visit: &mut dyn FnMut(&[u8])| {
//!         request.headers().get_all(name).iter().for_each(|value| visit(value.as_bytes()))
//!     };
//!     let target = request.uri().path_and_query().map_or("/", |target| target.as_str());
//!     let answer = RESPONDER.respond(request.method().as_str(), target.as_bytes(), &headers);
//!     let mut response = http::Response::builder().status(answer.status());
//!     for (name, value) in answer.headers() {
//!         response = response.header(name, value.as_str());
//!     }
//!     response.body(Body::from(answer.body())).unwrap()
//! }
//!
//! # let range = http::HeaderValue::from_str("bytes=4-").unwrap();
//! # let request = http::Request { target: "/app.js".into(), fields: vec![("Range".into(), range)], body: Body(b"") };
//! let response = static_files(request);
//! assert_eq!(response.status, 206);
//! // The very bytes embedded in the program, not a copy.
//! assert!(std::ptr::eq(response.body.0, &SITE.file("app.js").unwrap().contents()[4..]));
//! ```
//!
//! # A source, embedded or live
//!
//! A program that serves a [`Source`](crate::Source) (`trove::source!`, embedded or,
//! with the feature `live`, read from disk) holds a [`SourceResponder`] in place of
//! the `LazyLock`, and the same handler serves both builds: its
//! [`respond`](SourceResponder::respond) gives an [`Answer`], whose
//! [`into_body`](Answer::into_body) lives on its own. `Body::from(answer.into_body().into_cow())`
//! hands hyper the embedded bytes as they are (a `Cow::Borrowed` of `&'static [u8]`),
//! and in the live build the file's bytes; live, it also keeps serving the last good
//! tree while the one on disk cannot be read, and makes the pages follow the tree.

#[cfg(feature = "std")]
mod answer;
mod builder;
mod conditional;
#[cfg(feature = "std")]
mod current_responder;
mod decide;
mod encoding;
mod error;
mod header_value;
mod headers;
mod hidden;
mod inline;
mod known_tags;
#[cfg(feature = "std")]
mod live_notice;
#[cfg(feature = "live")]
mod live_reload;
mod location;
mod mount;
mod navigation;
mod range;
mod response;
#[cfg(feature = "std")]
mod source_responder;
mod table;
mod tag;
mod target;

#[cfg(feature = "std")]
pub use answer::{Answer, Body};
pub use builder::Builder;
#[cfg(feature = "std")]
pub use current_responder::CurrentResponder;
pub use error::BuildError;
pub use header_value::HeaderValue;
pub use headers::RequestHeaders;
pub use response::{Headers, Response};
#[cfg(feature = "std")]
pub use source_responder::SourceResponder;

use crate::Dir;
use known_tags::KnownTags;
use mount::Mount;
use table::Table;

/// Answers HTTP requests for the files below one directory of a tree.
///
/// Made once, when the server starts (see the [module documentation](self)); every
/// file's tag is computed then, by reading its contents once.
#[derive(Debug)]
pub struct Responder<'a> {
    table: Table<'a>,
    settings: Settings,
}

/// The options of a [`Builder`] that act on requests.
#[derive(Debug, Default)]
pub(crate) struct Settings {
    pub(crate) mount: Mount,
    /// The file for navigations to targets without a file.
    pub(crate) fallback: Option<usize>,
    /// The file whose contents a 404 carries.
    pub(crate) not_found: Option<usize>,
}

impl<'a> Responder<'a> {
    /// A responder for `root` and everything below it: a target's path is taken
    /// relative to `root`, so a responder for the tree's `public` directory answers
    /// `/index.html` with `public/index.html`.
    ///
    /// ```
    /// use trove::{respond::Responder, Dir, DirEntry, File};
    ///
    /// static TREE: Dir = Dir::new("", &[
    ///     DirEntry::Dir(Dir::new("public", &[DirEntry::File(File::new("public/index.html", b"hi"))])),
    /// ]);
    /// let public = Responder::new(TREE.subdir("public").unwrap());
    /// assert_eq!(public.respond("GET", b"/index.html", &()).body(), b"hi");
    /// assert_eq!(public.respond("GET", b"/", &()).body(), b"hi");
    /// ```
    pub fn new(root: &Dir<'a>) -> Responder<'a> {
        Responder {
            table: Table::new(root, false, &KnownTags::default()),
            settings: Settings::default(),
        }
    }

    /// A [`Builder`] for a responder for `root` with options: a fallback file for a
    /// single-page app, a not-found page, long-lived caching for files whose names
    /// change with their contents, and a mount prefix.
    pub fn builder(root: &Dir<'a>) -> Builder<'a> {
        Builder::new(root)
    }

    /// The answer to a request with `method` (`GET`, `HEAD`, ...), the request
    /// `target` as it came in the request line, and its header fields.
    ///
    /// The answer's body borrows the tree, not the request: it lives as long as the
    /// tree does, however soon the request is dropped.
    pub fn respond<'t, H: RequestHeaders + ?Sized>(
        &self,
        method: &str,
        target: &'t [u8],
        headers: &H,
    ) -> Response<'a, 't> {
        decide::decide(&self.table, &self.settings, method, target, headers)
    }

    /// Whether the responder answers `target` itself: `false` exactly when the
    /// target's path lies outside the [mount prefix](Builder::mount), which
    /// [`respond`](Responder::respond) answers with 404. A caller that routes other
    /// paths elsewhere asks this first; without a prefix every target is served.
    /// Targets it refuses as malformed (400) count as served.
    ///
    /// ```
    /// # use trove::respond::Responder;
    /// # static SITE: trove::Dir = trove::Dir::new("", &[]);
    /// let responder = Responder::builder(&SITE).mount("/static/").build()?;
    /// assert!(responder.serves(b"/static/app.js") && responder.serves(b"/static"));
    /// assert!(!responder.serves(b"/api/users") && !responder.serves(b"/staticfiles"));
    /// # Ok::<(), trove::respond::BuildError>(())
    /// ```
    pub fn serves(&self, target: &[u8]) -> bool {
        decide::serves(&self.settings, target)
    }

    /// How many files the responder serves (precompressed siblings included).
    pub fn files(&self) -> usize {
        self.table.files()
    }

    /// Every file's tag, for the responder of the tree's next version.
    #[cfg(feature = "std")]
    pub(crate) fn known_tags(&self) -> KnownTags {
        KnownTags::of(&self.table)
    }
}
