//! Serving a [`Source`]: one responder for an embedded tree; for a live one,
//! a responder rebuilt whenever the tree on disk changed, and `500` with the
//! macro's message while it cannot be read.

use std::sync::{Arc, Mutex, PoisonError};

use super::headers::RequestHeaders;
use super::{Builder, Responder, Response};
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
/// (the tags of the files that changed computed anew), so a browser's `If-None-Match` with the
/// old tag gets the new file with its new tag. While the tree cannot be read,
/// every request is answered `500` with the message `trove!` would give for
/// it, as plain text: a development server keeps running and shows why.
pub struct SourceResponder {
    source: &'static Source,
    options: Options,
    current: Mutex<Option<Arc<CurrentResponder>>>,
}

/// What a [`SourceResponder`] does to the builder of each responder it makes.
type Options = for<'a> fn(Builder<'a>) -> Builder<'a>;

impl SourceResponder {
    /// A responder for `source`, answering as [`Responder::new`] does; nothing
    /// is read or made until the first request.
    pub const fn new(source: &'static Source) -> SourceResponder {
        SourceResponder::with_options(source, |builder| builder)
    }

    /// A responder for `source` with the options that `options` gives the
    /// [`Builder`] of each responder made, for each version of a live tree:
    ///
    /// ```
    /// use trove::respond::SourceResponder;
    /// use trove::{Dir, DirEntry, File, Source};
    ///
    /// static SITE: Source = Source::embedded(&Dir::new("", &[DirEntry::File(File::new("index.html", b"app"))]));
    /// static RESPONDER: SourceResponder =
    ///     SourceResponder::with_options(&SITE, |builder| builder.fallback("index.html"));
    ///
    /// let navigation = [("Sec-Fetch-Dest", "document")];
    /// assert_eq!(RESPONDER.current().respond("GET", b"/settings", &navigation).body(), b"app");
    /// ```
    ///
    /// An option the tree cannot honour (a fallback file it does not hold) is
    /// answered `500` with the [`BuildError`](super::BuildError)'s message,
    /// as a tree that cannot be read is.
    pub const fn with_options(source: &'static Source, options: Options) -> SourceResponder {
        SourceResponder {
            source,
            options,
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
                (Kind::Unbuilt { snapshot, .. }, Ok(now)) => snapshot.same_tree(now),
                (Kind::Unread(error), Err(now)) => error == now,
                _ => false,
            };
            if unchanged {
                return last.clone();
            }
        }
        let made = Arc::new(CurrentResponder::new(now, self.options, current.as_deref()));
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
    /// The tree was read, and the options cannot be honoured for it.
    Unbuilt { message: String, snapshot: Snapshot },
    /// The tree could not be read.
    Unread(SourceError),
}

impl CurrentResponder {
    /// The responder of `snapshot`, taking the tags of the files that did not
    /// change from the `last` one, which is kept alive meanwhile.
    fn new(
        snapshot: Result<Snapshot, SourceError>,
        options: Options,
        last: Option<&CurrentResponder>,
    ) -> CurrentResponder {
        let kind = match snapshot {
            Ok(snapshot) => {
                // SAFETY: the responder is kept beside the snapshot, in the
                // same value, and never outlives it; what it hands out is
                // borrowed from this value (`respond`).
                let root = unsafe { snapshot.dir_unbounded() };
                let mut builder = Responder::builder(root);
                if let Some(Kind::Tree { responder, .. }) = last.map(|last| &last.kind) {
                    builder = builder.known_tags(responder.known_tags());
                }
                match options(builder).build() {
                    Ok(responder) => Kind::Tree {
                        responder,
                        snapshot,
                    },
                    Err(error) => Kind::Unbuilt {
                        message: error.to_string(),
                        snapshot,
                    },
                }
            }
            Err(error) => Kind::Unread(error),
        };
        CurrentResponder { kind }
    }

    /// The answer to a request, as [`Responder::respond`] gives it; `500` with
    /// the [`failure`](CurrentResponder::failure) as plain text while there is
    /// one.
    pub fn respond<'s, 't, H: RequestHeaders + ?Sized>(
        &'s self,
        method: &str,
        target: &'t [u8],
        headers: &H,
    ) -> Response<'s, 't> {
        match (&self.kind, self.failure()) {
            (Kind::Tree { responder, .. }, _) => responder.respond(method, target, headers),
            (_, failure) => {
                Response::server_error(failure.unwrap_or("").as_bytes(), method == "HEAD")
            }
        }
    }

    /// Whether `target` is one this responder answers, as
    /// [`Responder::serves`] tells; every target while there is a failure.
    pub fn serves(&self, target: &[u8]) -> bool {
        match &self.kind {
            Kind::Tree { responder, .. } => responder.serves(target),
            _ => true,
        }
    }

    /// The snapshot served, where the tree could be read.
    pub fn snapshot(&self) -> Option<&Snapshot> {
        match &self.kind {
            Kind::Tree { snapshot, .. } | Kind::Unbuilt { snapshot, .. } => Some(snapshot),
            Kind::Unread(_) => None,
        }
    }

    /// Why every request is answered `500`: the message `trove!` would give for
    /// a tree that cannot be read, or why the options cannot be honoured for
    /// it.
    pub fn failure(&self) -> Option<&str> {
        match &self.kind {
            Kind::Tree { .. } => None,
            Kind::Unbuilt { message, .. } => Some(message),
            Kind::Unread(error) => Some(error.message()),
        }
    }

    /// How many files the responder serves (precompressed siblings included).
    pub fn files(&self) -> usize {
        match &self.kind {
            Kind::Tree { responder, .. } => responder.files(),
            _ => 0,
        }
    }
}

impl core::fmt::Debug for SourceResponder {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        f.debug_struct("SourceResponder")
            .field("source", self.source)
            .finish_non_exhaustive()
    }
}

impl core::fmt::Debug for CurrentResponder {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        f.debug_struct("CurrentResponder")
            .field("snapshot", &self.snapshot())
            .field("failure", &self.failure())
            .finish()
    }
}
