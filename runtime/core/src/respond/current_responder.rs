//! The responder for one version of a [`Source`](crate::Source)'s tree: what it
//! serves (this version's tree, or the last good one while the tree on disk cannot
//! be read), the failure it shows, and, live, its pages with their script.

use std::sync::Arc;
#[cfg(feature = "live")]
use std::vec::Vec;

use super::headers::RequestHeaders;
use super::live_notice::Failure;
#[cfg(feature = "live")]
use super::live_reload::{self, Change, Version};
use super::{Builder, Responder, Response};
use crate::{Snapshot, SourceError};

/// What a [`SourceResponder`](super::SourceResponder) does to the builder of each
/// responder it makes.
pub(crate) type Options = for<'a> fn(Builder<'a>) -> Builder<'a>;

/// The responder for one version of a [`Source`](crate::Source)'s tree, from
/// [`SourceResponder::current`](super::SourceResponder::current).
pub struct CurrentResponder {
    /// What the source gave when this was made, to compare the next look with.
    pub(crate) seen: Result<Snapshot, SourceError>,
    served: Option<Arc<Served>>,
    failure: Option<Failure>,
    #[cfg(feature = "live")]
    pub(crate) live: Option<Live>,
}

/// A tree and its responder, shared by the versions that serve it.
struct Served {
    // Borrows the snapshot's tree, which the snapshot keeps alive; it is declared
    // first so that it goes first.
    responder: Responder<'static>,
    snapshot: Snapshot,
}

/// What a page of a live tree carries.
#[cfg(feature = "live")]
pub(crate) struct Live {
    pub(crate) version: Version,
    /// The HTML files as they are sent, each found by where the file's bytes are:
    /// their address and length, sorted.
    pages: Vec<((usize, usize), Vec<u8>)>,
    /// Whether the pages carry the script and the endpoint is answered.
    reload: bool,
    /// The endpoint's answers that need no wait: the same version, or a reload.
    same: std::string::String,
    moved: std::string::String,
}

impl CurrentResponder {
    /// The responder for what the source gave, serving `last`'s tree while it
    /// gives none that can be served.
    pub(crate) fn new(
        seen: Result<Snapshot, SourceError>,
        last: Option<&CurrentResponder>,
        options: Options,
    ) -> CurrentResponder {
        let last_served = || last.and_then(|last| last.served.clone());
        let (served, failure) = match &seen {
            Ok(snapshot) => {
                // SAFETY: the responder is kept beside the snapshot, in the same
                // value, and never outlives it; what it hands out is borrowed
                // from this value (`respond`).
                let root = unsafe { snapshot.dir_unbounded() };
                // The tags of the files that did not change come from the tree
                // served last, which `last` keeps alive meanwhile.
                let mut builder = Responder::builder(root);
                if let Some(served) = last.and_then(|last| last.served.as_ref()) {
                    builder = builder.known_tags(served.responder.known_tags());
                }
                match options(builder).build() {
                    Ok(responder) => {
                        let snapshot = snapshot.clone();
                        (
                            Some(Arc::new(Served {
                                responder,
                                snapshot,
                            })),
                            None,
                        )
                    }
                    Err(error) => (last_served(), Some(Failure::new(&error.to_string()))),
                }
            }
            Err(error) => (last_served(), Some(Failure::new(error.message()))),
        };
        CurrentResponder {
            seen,
            served,
            failure,
            #[cfg(feature = "live")]
            live: None,
        }
    }

    /// Makes this responder's pages carry the script (where `reload`) and the
    /// notice of a failure, as version `version`.
    #[cfg(feature = "live")]
    pub(crate) fn follow(&mut self, version: Version, reload: bool) {
        let mut pages = Vec::new();
        let served = self.served.as_ref();
        let base = served.map_or_else(std::string::String::new, |served| {
            let mount = served.responder.settings.mount.as_str();
            if mount.is_empty() {
                "/".into()
            } else {
                std::format!("/{mount}/")
            }
        });
        let notice = self.failure.as_ref().map(Failure::html_notice);
        if let (Some(served), true) = (served, reload || notice.is_some()) {
            let script = reload.then(|| live_reload::script(&base, version));
            let fragment = live_reload::fragment(notice, script);
            for entry in served.snapshot.dir().walk() {
                if let crate::DirEntry::File(file) = entry {
                    if file.mime_type().starts_with("text/html") {
                        let bytes = file.contents();
                        let key = (bytes.as_ptr() as usize, bytes.len());
                        pages.push((key, live_reload::inject(bytes, &fragment)));
                    }
                }
            }
            pages.sort_unstable_by_key(|(key, _)| *key);
        }
        self.live = Some(Live {
            version,
            pages,
            reload,
            same: live_reload::answer_text(version, None),
            moved: live_reload::answer_text(version, Some(&Change::Reload)),
        });
    }

    /// What changed for a page from `last` to this responder.
    #[cfg(feature = "live")]
    pub(crate) fn change_from(&self, last: &CurrentResponder) -> Change {
        if self.failure != last.failure {
            return Change::Reload;
        }
        match (&last.served, &self.served) {
            (Some(old), Some(new)) if Arc::ptr_eq(old, new) => Change::Styles(Vec::new()),
            (Some(old), Some(new)) => Change::between(old.snapshot.dir(), new.snapshot.dir()),
            _ => Change::Reload,
        }
    }

    /// The version a page asks about, where `target` is the endpoint of a
    /// responder whose pages follow the tree.
    #[cfg(feature = "live")]
    pub(crate) fn asks(&self, method: &str, target: &[u8]) -> Option<Option<Version>> {
        let served = self.served.as_ref()?;
        if method != "GET" || !self.live.as_ref().is_some_and(|live| live.reload) {
            return None;
        }
        let target = super::target::split_target(target)?;
        match served.responder.settings.mount.place(target.path) {
            super::mount::Place::Below(path) if path == live_reload::ENDPOINT => {
                Some(Version::asked(target.query))
            }
            _ => None,
        }
    }

    /// The answer to a request, as [`Responder::respond`] gives it for the tree
    /// served, with `X-Trove-Failure` while the tree on disk cannot be read; `500`
    /// with the [`failure`](CurrentResponder::failure) as plain text while nothing
    /// can be served. Live, an HTML page carries its script and the notice of a
    /// failure, and the endpoint the script asks is answered at once, with no wait
    /// (as [`SourceResponder::respond`](super::SourceResponder::respond) waits).
    pub fn respond<'s, 't, H: RequestHeaders + ?Sized>(
        &'s self,
        method: &str,
        target: &'t [u8],
        headers: &H,
    ) -> Response<'s, 't> {
        let failure = self.failure.as_ref();
        let Some(served) = &self.served else {
            let message = failure.map_or("", |failure| failure.message.as_str());
            let mut response = Response::server_error(message.as_bytes(), method == "HEAD");
            response.failure = failure.map(|failure| failure.header.as_str());
            return response;
        };
        #[cfg(feature = "live")]
        if let (Some(asked), Some(live)) = (self.asks(method, target), &self.live) {
            let text = if asked == Some(live.version) {
                &live.same
            } else {
                &live.moved
            };
            return Response::live_answer(text.as_bytes());
        }
        let mut response = served.responder.respond(method, target, headers);
        #[cfg(feature = "live")]
        if let Some(page) = self.page(served, &response, target, headers) {
            response = page;
            if method == "HEAD" {
                response.body = b"";
            }
        }
        response.failure = failure.map(|failure| failure.header.as_str());
        response
    }

    /// The answer with the page as it is sent, where `response` answers an HTML
    /// file that carries a script or a notice. Such a page is sent whole, with
    /// no tag, whatever the request's preconditions, ranges and encodings: its
    /// bytes are this version's own.
    #[cfg(feature = "live")]
    fn page<'s, 't, H: RequestHeaders + ?Sized>(
        &'s self,
        served: &'s Served,
        response: &Response<'s, 't>,
        target: &'t [u8],
        headers: &H,
    ) -> Option<Response<'s, 't>> {
        let live = self.live.as_ref()?;
        if live.pages.is_empty() || !response.content_type?.starts_with("text/html") {
            return None;
        }
        let plain = served.responder.respond("GET", target, &Plain(headers));
        let key = (plain.body.as_ptr() as usize, plain.body.len());
        let at = live
            .pages
            .binary_search_by_key(&key, |(key, _)| *key)
            .ok()?;
        let page = live.pages[at].1.as_slice();
        let mut response = plain;
        response.body = page;
        response.content_length = page.len();
        response.etag = None;
        Some(response)
    }

    /// Whether `target` is one this responder answers, as
    /// [`Responder::serves`] tells; every target while nothing can be served.
    pub fn serves(&self, target: &[u8]) -> bool {
        match &self.served {
            Some(served) => served.responder.serves(target),
            None => true,
        }
    }

    /// The snapshot served: this version's, or while the tree on disk cannot be
    /// read, the last one that could; `None` while there was none.
    pub fn snapshot(&self) -> Option<&Snapshot> {
        self.served.as_ref().map(|served| &served.snapshot)
    }

    /// Why the tree on disk is not served as it is: the message `trove!` would
    /// give for a tree that cannot be read, or why the options cannot be honoured
    /// for it. While there is one, the last good tree is served, or where there
    /// was none, every request is answered `500`.
    pub fn failure(&self) -> Option<&str> {
        self.failure
            .as_ref()
            .map(|failure| failure.message.as_str())
    }

    /// The failure as the log is told it: the message, then what to do.
    pub(crate) fn failure_report(&self) -> Option<std::string::String> {
        self.failure.as_ref().map(super::live_notice::log_text)
    }

    /// Whether the bytes of every body are the embedded tree's own, or text that
    /// lives as long as the program: an embedded tree served without a failure.
    pub(crate) fn bodies_are_static(&self) -> bool {
        self.failure.is_none() && self.seen.as_ref().is_ok_and(Snapshot::is_embedded)
    }

    /// How many files the responder serves (precompressed siblings included).
    pub fn files(&self) -> usize {
        self.served
            .as_ref()
            .map_or(0, |served| served.responder.files())
    }
}

/// A request's header fields without those that would make the answer a part of
/// the file, a precompressed sibling or no body at all.
#[cfg(feature = "live")]
struct Plain<'h, H: ?Sized>(&'h H);

#[cfg(feature = "live")]
impl<H: RequestHeaders + ?Sized> RequestHeaders for Plain<'_, H> {
    fn for_each_value(&self, name: &str, visit: &mut dyn FnMut(&[u8])) {
        const LEFT_OUT: [&str; 6] = [
            "if-none-match",
            "if-match",
            "if-modified-since",
            "range",
            "if-range",
            "accept-encoding",
        ];
        if !LEFT_OUT.iter().any(|left| left.eq_ignore_ascii_case(name)) {
            self.0.for_each_value(name, visit);
        }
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
