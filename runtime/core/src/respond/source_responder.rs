//! Serving a [`Source`]: one responder for an embedded tree; for a live one, a
//! responder made again whenever the tree on disk changed, the last good tree
//! served while it cannot be read, and pages that follow the tree.

#[cfg(feature = "live")]
use std::collections::VecDeque;
use std::sync::{Arc, Mutex, OnceLock, PoisonError};

use super::answer::Answer;
use super::current_responder::{CurrentResponder, Options};
use super::headers::RequestHeaders;
#[cfg(feature = "live")]
use super::live_reload::{Change, Version};
use crate::Source;

/// Answers requests for a [`Source`]'s tree as it is now: the same answers a
/// [`Responder`](super::Responder) of the embedded tree gives (status, header
/// fields, tags from the contents, precompressed siblings, ranges), for the version
/// of the tree that is on disk when the source is live.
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
/// let answer = RESPONDER.respond("GET", b"/css/site.css", &());
/// assert_eq!((answer.status(), answer.body()), (200, &b"p { }"[..]));
/// ```
///
/// Live, each request takes a snapshot of the source; when its tree is not the
/// last one's, the responder is made again (the tags of the files that changed
/// computed anew), so a browser's `If-None-Match` with the old tag gets the new
/// file with its new tag.
///
/// While the tree on disk cannot be read (an editor's lock link, a file removed
/// mid-walk), the last tree that could is served, and the failure is shown where a
/// developer looks: every answer carries `X-Trove-Failure` with the message
/// `trove!` would give, HTML pages a notice of it with what to do, and the
/// [log](SourceResponder::log) gets it once each time it changes. A tree that never
/// could be read is answered `500` with the message, as plain text. The program
/// that asks [`Source::snapshot`] itself still gets the failure.
///
/// Live, and unless turned off with [`reload`](SourceResponder::reload), every HTML
/// page carries a small script that asks the responder for the next version: when
/// the tree changes, the page reloads, or where nothing but style sheets changed,
/// those are fetched again in place. The script asks with one long-lived request
/// (see [`waits`](SourceResponder::waits)). An embedded tree's bytes are served as
/// they are, and there is no such request.
pub struct SourceResponder {
    source: &'static Source,
    options: Options,
    reload: bool,
    log: fn(Option<&str>),
    state: Mutex<State>,
    /// The responder of an embedded tree, which never changes: made once, then
    /// handed out with no lock.
    embedded: OnceLock<Arc<CurrentResponder>>,
}

/// The responder made last, and what changed from each version to the next.
struct State {
    current: Option<Arc<CurrentResponder>>,
    /// The change to each of the last versions from the one before it.
    #[cfg(feature = "live")]
    changes: VecDeque<(u64, Change)>,
}

/// How many versions' changes are kept for pages that ask since an older one.
#[cfg(feature = "live")]
const CHANGES_KEPT: usize = 32;

impl SourceResponder {
    /// A responder for `source`, answering as [`Responder::new`](super::Responder::new)
    /// does; nothing is read or made until the first request.
    pub const fn new(source: &'static Source) -> SourceResponder {
        SourceResponder::with_options(source, |builder| builder)
    }

    /// A responder for `source` with the options that `options` gives the
    /// [`Builder`](super::Builder) of each responder made, for each version of a
    /// live tree:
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
    /// assert_eq!(RESPONDER.respond("GET", b"/settings", &navigation).body(), b"app");
    /// ```
    ///
    /// An option the tree cannot honour (a fallback file it does not hold) is
    /// shown as a tree that cannot be read is.
    pub const fn with_options(source: &'static Source, options: Options) -> SourceResponder {
        SourceResponder {
            source,
            options,
            reload: true,
            log: super::live_notice::log_to_stderr,
            state: Mutex::new(State {
                current: None,
                #[cfg(feature = "live")]
                changes: VecDeque::new(),
            }),
            embedded: OnceLock::new(),
        }
    }

    /// Whether live HTML pages reload themselves when the tree changes (on unless
    /// turned off): `false` serves their bytes as they are on disk, with no script
    /// and no endpoint. A notice of a failure is still added.
    ///
    /// ```
    /// # use trove::{respond::SourceResponder, Source};
    /// # static SITE: Source = Source::embedded(&trove::Dir::new("", &[]));
    /// static RESPONDER: SourceResponder = SourceResponder::new(&SITE).reload(false);
    /// ```
    pub const fn reload(mut self, reload: bool) -> SourceResponder {
        self.reload = reload;
        self
    }

    /// Where a live tree's failures go: `log` gets the message and what to do
    /// (`Some`) when the tree starts failing or fails otherwise than before, and
    /// `None` when it can be read again; once per change, never per request. By
    /// default a line goes to standard error, where a development server's log
    /// goes; a program with a logger of its own hands it over here:
    ///
    /// ```
    /// # use trove::{respond::SourceResponder, Source};
    /// # static SITE: Source = Source::embedded(&trove::Dir::new("", &[]));
    /// static RESPONDER: SourceResponder = SourceResponder::new(&SITE).log(|failure| match failure {
    ///     Some(failure) => println!("warning: {failure}"),
    ///     None => println!("the site is served as it is on disk again"),
    /// });
    /// ```
    pub const fn log(mut self, log: fn(Option<&str>)) -> SourceResponder {
        self.log = log;
        self
    }

    /// The responder for the source's tree as it is now; keep it while an answer
    /// it gave is in use, since the answer's body borrows it.
    pub fn current(&self) -> Arc<CurrentResponder> {
        if self.source.is_live() {
            self.look()
        } else {
            self.embedded.get_or_init(|| self.look()).clone()
        }
    }

    /// The responder for what the source gives now: the last one where that is
    /// what it was made for.
    fn look(&self) -> Arc<CurrentResponder> {
        let mut state = self.state.lock().unwrap_or_else(PoisonError::into_inner);
        let now = self.source.snapshot();
        let last = state.current.clone();
        if let Some(last) = &last {
            let unchanged = match (&last.seen, &now) {
                (Ok(seen), Ok(now)) => seen.same_tree(now),
                (Err(seen), Err(now)) => seen == now,
                _ => false,
            };
            if unchanged {
                return last.clone();
            }
        }
        let made = CurrentResponder::new(now, last.as_deref(), self.options);
        #[cfg(feature = "live")]
        let made = if self.source.is_live() {
            self.follow(made, last.as_deref(), &mut state)
        } else {
            made
        };
        let report = made.failure_report();
        if report != last.as_ref().and_then(|last| last.failure_report()) {
            (self.log)(report.as_deref());
        }
        let made = Arc::new(made);
        state.current = Some(made.clone());
        made
    }

    /// `made` with its pages following the tree as the version after `last`'s,
    /// and the change from `last` kept for pages that ask since an older one.
    #[cfg(feature = "live")]
    fn follow(
        &self,
        mut made: CurrentResponder,
        last: Option<&CurrentResponder>,
        state: &mut State,
    ) -> CurrentResponder {
        let number = last
            .and_then(|last| last.live.as_ref())
            .map_or(1, |live| live.version.number + 1);
        let version = Version {
            epoch: epoch(),
            number,
        };
        made.follow(version, self.reload);
        if let Some(last) = last {
            if state.changes.len() == CHANGES_KEPT {
                state.changes.pop_front();
            }
            state.changes.push_back((number, made.change_from(last)));
        }
        made
    }

    /// The answer to a request, as [`CurrentResponder::respond`] gives it for the
    /// tree as it is now, with a body that lives on its own (see
    /// [`Answer::into_body`]): a server is written once for both builds, and hands
    /// on the embedded bytes as they are.
    ///
    /// Live, the request that a page's script makes for the next version is
    /// answered once the version served is another one, or after 25 s with the
    /// same: this call waits that long ([`waits`](SourceResponder::waits)
    /// tells such a request).
    pub fn respond<'t, H: RequestHeaders + ?Sized>(
        &self,
        method: &str,
        target: &'t [u8],
        headers: &H,
    ) -> Answer<'t> {
        let current = self.current();
        #[cfg(feature = "live")]
        if let Some(asked) = current.asks(method, target) {
            return self.next_version(current, asked);
        }
        // SAFETY: the answer keeps `current` alive for as long as the response
        // that borrows it, and its body for as long as the bytes it lends, unless
        // they are the binary's own; an `Arc`'s allocation does not move.
        let unbounded: &'static CurrentResponder = unsafe { &*Arc::as_ptr(&current) };
        let response = unbounded.respond(method, target, headers);
        Answer::of(current, response)
    }

    /// Whether [`respond`](SourceResponder::respond) waits before it answers
    /// `target`: for the request a live page makes for the next version, which
    /// takes up to 25 s. Such a request is answered where waiting blocks
    /// no other: on its own thread (a server with a thread per connection needs
    /// nothing more), in tokio's `spawn_blocking`, or on a thread started for it.
    /// Always `false` for an embedded tree.
    pub fn waits(&self, target: &[u8]) -> bool {
        #[cfg(feature = "live")]
        if self.source.is_live() {
            return self.current().asks("GET", target).is_some();
        }
        let _ = target;
        false
    }

    /// The endpoint's answer to a page that has `asked` (a version, or none it can
    /// name): once the version served is another, or after a while the same.
    #[cfg(feature = "live")]
    fn next_version(
        &self,
        mut current: Arc<CurrentResponder>,
        asked: Option<Version>,
    ) -> Answer<'static> {
        let version = |current: &CurrentResponder| current.live.as_ref().map(|live| live.version);
        let deadline = std::time::Instant::now() + super::live_reload::LONG_POLL;
        while asked.is_some() && version(&current) == asked && std::time::Instant::now() < deadline
        {
            std::thread::sleep(crate::live::REFRESH_INTERVAL / 2);
            current = self.current();
        }
        let now = version(&current).unwrap_or(Version {
            epoch: 0,
            number: 0,
        });
        let change = match asked {
            Some(asked) if asked == now => None,
            Some(asked) => Some(self.change_since(asked, now)),
            None => Some(Change::Reload),
        };
        let text = super::live_reload::answer_text(now, change.as_ref()).into_bytes();
        let mut response = super::Response::live_answer(b"");
        response.content_length = text.len();
        Answer::owned(response, text)
    }

    /// What changed for a page from version `asked` to `now`: the changes kept,
    /// one after the other, or a reload where they do not reach back that far.
    #[cfg(feature = "live")]
    fn change_since(&self, asked: Version, now: Version) -> Change {
        let state = self.state.lock().unwrap_or_else(PoisonError::into_inner);
        if asked.epoch != now.epoch || asked.number >= now.number {
            return Change::Reload;
        }
        let wanted = asked.number + 1..=now.number;
        let steps: std::vec::Vec<&Change> = state
            .changes
            .iter()
            .filter(|(number, _)| wanted.contains(number))
            .map(|(_, change)| change)
            .collect();
        if steps.len() as u64 != now.number - asked.number {
            return Change::Reload;
        }
        steps
            .into_iter()
            .fold(Change::Styles(std::vec::Vec::new()), |change, step| {
                change.then(step)
            })
    }
}

/// What tells this run of the program from others, for pages that outlive it: a
/// number drawn once, from the keys the standard library seeds its hash maps with
/// from the system's randomness (which, unlike the clock, every target has).
#[cfg(feature = "live")]
fn epoch() -> u64 {
    use std::hash::BuildHasher;
    static EPOCH: std::sync::OnceLock<u64> = std::sync::OnceLock::new();
    *EPOCH.get_or_init(|| std::collections::hash_map::RandomState::new().hash_one(0_u8))
}

impl core::fmt::Debug for SourceResponder {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        f.debug_struct("SourceResponder")
            .field("source", self.source)
            .field("reload", &self.reload)
            .finish_non_exhaustive()
    }
}
