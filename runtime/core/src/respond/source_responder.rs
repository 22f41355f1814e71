//! Serving a [`Source`]: one responder for an embedded tree; for a live one,
//! a responder rebuilt whenever the tree on disk changed, and `500` with the
//! macro's message while it cannot be read.

use std::sync::{Arc, Mutex, PoisonError};

use super::headers::RequestHeaders;
use super::{Responder, Response};
use crate::{Snapshot, Source, SourceError};

/// Answers requests for a [`Source`]'s tree as it is now: the same answers a
/// [`Responder`] of the embedded tree gives (status, header fields, tags from
/// the contents, precompressed siblings, ranges), for the version of the tree
/// that is on disk when the source is live.
///
/// ```
/// use trove::respond::SourceResponder;
/// use trove::{Dir, DirEntry, File, Source};
///
/// // Yours might be `trove::source!("$CARGO_MANIFEST_DIR/site")`.
/// static SITE: Source = Source::embedded(&Dir::new("", &[
///     DirEntry::Dir(Dir::new("css", &[DirEntry::File(File::new("css/site.css", b"p { }"))])),
/// ]));
/// static RESPONDER: SourceResponder = SourceResponder::new(&SITE);
///
/// // For each request:
/// let responder = RESPONDER.current();
/// let response = responder.respond("GET", b"/css/site.css", &());
/// assert_eq!(response.status(), 200);
/// ```
///
/// Live, each [`current`](SourceResponder::current) takes a snapshot of the
/// source; when its tree is not the last one's, the responder is made again
/// (every file's tag computed anew), so a browser's `If-None-Match` with the
/// old tag gets the new file with its new tag. While the tree cannot be read,
/// every request is answered `500` with the message `trove!` would give for
/// it, as plain text: a development server keeps running and shows why.
#[derive(Debug)]
pub struct SourceResponder {
    source: &'static Source,
    current: Mutex<Option<Arc<CurrentResponder>>>,
}

impl SourceResponder {
    /// A responder for `source`; nothing is read or made until the first
    /// request.
    pub const fn new(source: &'static Source) -> SourceResponder {
        SourceResponder {
            source,
            current: Mutex::new(None),
        }
    }

    /// The responder for the source's tree as it is now; keep it while an
    /// answer it gave is in use, since the answer's body borrows it.
    pub fn current(&self) -> Arc<CurrentResponder> {
        let mut current = self.current.lock().unwrap_or_else(PoisonError::into_inner);
        let now = self.source.snapshot();
        if let Some(last) = current.as_ref() {
            let unchanged = match (&last.kind, &now) {
                (Kind::Tree { snapshot, .. }, Ok(now)) => snapshot.same_tree(now),
                (Kind::Failed(error), Err(now)) => error == now,
                _ => false,
            };
            if unchanged {
                return last.clone();
            }
        }
        let made = Arc::new(CurrentResponder::new(now));
        *current = Some(made.clone());
        made
    }
}

/// The responder for one version of a [`Source`]'s tree, from
/// [`SourceResponder::current`].
pub struct CurrentResponder {
    kind: Kind,
}

enum Kind {
    Tree {
        // Borrows the snapshot's tree, which the snapshot keeps alive; it is
        // declared first so that it goes first.
        responder: Responder<'static>,
        snapshot: Snapshot,
    },
    Failed(SourceError),
}

impl CurrentResponder {
    fn new(snapshot: Result<Snapshot, SourceError>) -> CurrentResponder {
        let kind = match snapshot {
            Ok(snapshot) => {
                // SAFETY: the responder is kept beside the snapshot, in the
                // same value, and never outlives it; what it hands out is
                // borrowed from this value (`respond`).
                let root = unsafe { snapshot.dir_unbounded() };
                Kind::Tree {
                    responder: Responder::new(root),
                    snapshot,
                }
            }
            Err(error) => Kind::Failed(error),
        };
        CurrentResponder { kind }
    }

    /// The answer to a request, as [`Responder::respond`] gives it; `500` with
    /// the source's message while its tree cannot be read.
    pub fn respond<'s, 't, H: RequestHeaders + ?Sized>(
        &'s self,
        method: &str,
        target: &'t [u8],
        headers: &H,
    ) -> Response<'s, 't> {
        match &self.kind {
            Kind::Tree { responder, .. } => responder.respond(method, target, headers),
            Kind::Failed(error) => {
                Response::server_error(error.message().as_bytes(), method == "HEAD")
            }
        }
    }

    /// The snapshot the responder serves, or why the tree could not be read.
    pub fn snapshot(&self) -> Result<&Snapshot, &SourceError> {
        match &self.kind {
            Kind::Tree { snapshot, .. } => Ok(snapshot),
            Kind::Failed(error) => Err(error),
        }
    }
}

impl core::fmt::Debug for CurrentResponder {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        f.debug_tuple("CurrentResponder")
            .field(&self.snapshot())
            .finish()
    }
}
