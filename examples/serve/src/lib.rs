//! Serves the web site in `examples/site/` (or the directory that `TROVE_EXAMPLE_SITE`
//! names when this package is compiled), embedded in the program, over HTTP/1.1 on
//! the standard library's `TcpListener`: a small server that reads requests and
//! writes what `trove::respond` decides.
//!
//! Everything about the answer (which file, its type and tag, 304, ranges,
//! precompressed siblings, redirects, refused targets) is the responder's. This
//! package holds the transport: it reads each request head and refuses a malformed
//! one ([`head`]), keeps connections alive and answers pipelined requests in order
//! ([`connection`]), and bounds what a client can hold ([`Limits`]): the head must
//! arrive within a size and a time limit, each response must be taken within another,
//! and only so many connections are served at once; past the limit a connection is
//! answered 503, and past as many again it is closed unanswered. A request that
//! carries a body is answered and its connection closed, so that no body is ever read
//! as a request.

use trove::respond::SourceResponder;
use trove::Source;

mod accept;
pub mod connection;
mod date;
pub mod head;
mod host;
mod limits;
mod write;

pub use accept::serve;
pub use limits::Limits;

/// The example site, or the one that `TROVE_EXAMPLE_SITE` named at build time:
/// embedded, or, built with the feature `trove/live`, read from its directory as
/// it is at each request.
pub static SITE: Source = trove::source!("$TROVE_EXAMPLE_SITE");

/// Every file's tag is computed when the first request comes (or `main` asks), and
/// again after the live site changed.
pub static RESPONDER: SourceResponder = SourceResponder::new(&SITE);
