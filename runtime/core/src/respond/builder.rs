//! The options of a responder, each off until asked for: a fallback file for a
//! single-page app, a not-found page, long-lived caching for marked files, a
//! mount prefix and serving the entries whose names begin with `.`.

use alloc::string::{String, ToString};
use alloc::vec::Vec;

use super::error::{BuildError, Fault};
use super::hidden::is_hidden;
use super::known_tags::KnownTags;
use super::mount::Mount;
use super::table::Table;
use super::{Responder, Settings};
use crate::glob::{check, matches_path};
use crate::Dir;

/// Makes a [`Responder`] with options; made by [`Responder::builder`].
///
/// Without options it answers as [`Responder::new`] does. Paths and patterns are
/// those of the served directory's entries below it, as a target names them without
/// the mount prefix and the leading `/`: `index.html`, `assets/*.js`.
///
/// ```
/// use trove::respond::Responder;
/// use trove::{Dir, DirEntry, File};
///
/// static SITE: Dir = Dir::new("", &[
///     DirEntry::File(File::new("404.html", b"<h1>Not here</h1>")),
///     DirEntry::Dir(Dir::new("assets", &[DirEntry::File(File::new("assets/app-3f2a.js", b"go()"))])),
///     DirEntry::File(File::new("index.html", b"<div id=app></div>")),
/// ]);
/// let responder = Responder::builder(&SITE)
///     .mount("/static/")
///     .fallback("index.html")
///     .not_found("404.html")
///     .immutable("assets/*-[0-9a-f]*.js")
///     .build()?;
///
/// let navigation = [("Sec-Fetch-Dest", "document")];
/// let app = responder.respond("GET", b"/static/settings/profile", &navigation);
/// assert_eq!((app.status(), app.body()), (200, &b"<div id=app></div>"[..]));
/// let script = responder.respond("GET", b"/static/assets/app-3f2a.js", &());
/// assert_eq!(script.header("Cache-Control").unwrap().as_str(), "public, max-age=31536000, immutable");
/// let missing = responder.respond("GET", b"/static/logo.png", &());
/// assert_eq!((missing.status(), missing.body()), (404, &b"<h1>Not here</h1>"[..]));
/// assert!(!responder.serves(b"/api/users"));
/// # Ok::<(), trove::respond::BuildError>(())
/// ```
#[derive(Clone, Debug)]
pub struct Builder<'a> {
    root: Dir<'a>,
    mount: Option<String>,
    fallback: Option<String>,
    not_found: Option<String>,
    immutable: Vec<String>,
    known_tags: KnownTags,
    dotfiles: bool,
}

/// The `Cache-Control` of a file marked [`immutable`](Builder::immutable): stored by
/// any cache for a year, and never revalidated before then.
pub(crate) const IMMUTABLE: &str = "public, max-age=31536000, immutable";

impl<'a> Builder<'a> {
    pub(crate) fn new(root: &Dir<'a>) -> Builder<'a> {
        Builder {
            root: *root,
            mount: None,
            fallback: None,
            not_found: None,
            immutable: Vec::new(),
            known_tags: KnownTags::default(),
            dotfiles: false,
        }
    }

    /// Takes each file's tag from `known` where it has it: the tags of the
    /// responder of the last version of a tree, which the caller keeps alive
    /// until this is built.
    #[cfg(feature = "std")]
    pub(crate) fn known_tags(mut self, known: KnownTags) -> Builder<'a> {
        self.known_tags = known;
        self
    }

    /// Serves the tree under `prefix` (`/static/`, or `/static`: the same), as a
    /// router would mount it: `/static/app.js` is the file `app.js`, `/static` is
    /// redirected to `static/`, and every target outside the prefix is answered 404.
    /// [`Responder::serves`] tells those targets apart for a caller that routes them
    /// elsewhere. A prefix is compared with the target's path decoded, segment by
    /// segment; one with an empty, `.` or `..` segment is an error of
    /// [`build`](Builder::build).
    pub fn mount(mut self, prefix: &str) -> Builder<'a> {
        self.mount = Some(prefix.to_string());
        self
    }

    /// Answers the file `path` (status 200) to a browser's navigation whose target
    /// names no file, the client-side routes of a single-page app
    /// (`/settings/profile`, `/users/john.doe`, `/app/v1.2`, whatever the last
    /// segment looks like): the fallback is served as the file itself is, so
    /// `If-None-Match`, ranges and precompressed siblings hold.
    ///
    /// A request is a navigation by the first of these fields it has:
    /// `Sec-Fetch-Dest` is `document`, `iframe` or `frame`; `Sec-Fetch-Mode` is
    /// `navigate`; `Accept` names `text/html` (a wildcard such as `*/*` does not
    /// count). Any other request for a missing file, a script, a style sheet, an
    /// image or a `fetch()`, still gets 404, and every answer to a missing file
    /// carries `Vary: Accept, Sec-Fetch-Dest, Sec-Fetch-Mode` for caches. A
    /// directory asked for without its `/` is still redirected, and a refused target
    /// (`..`, a bad escape) still gets 400. `path` may start with `/`; one that names
    /// no file is an error of [`build`](Builder::build).
    ///
    /// ```
    /// # use trove::respond::Responder;
    /// # static SITE: trove::Dir = trove::Dir::new("", &[trove::DirEntry::File(trove::File::new("index.html", b"app"))]);
    /// let responder = Responder::builder(&SITE).fallback("index.html").build()?;
    /// let page = responder.respond("GET", b"/users/john.doe", &[("Sec-Fetch-Dest", "document")]);
    /// assert_eq!((page.status(), page.body()), (200, &b"app"[..]));
    /// let script = responder.respond("GET", b"/app.js", &[("Sec-Fetch-Dest", "script")]);
    /// assert_eq!(script.status(), 404);
    /// # Ok::<(), trove::respond::BuildError>(())
    /// ```
    pub fn fallback(mut self, path: &str) -> Builder<'a> {
        self.fallback = Some(path.to_string());
        self
    }

    /// Answers every 404 (targets outside the [mount](Builder::mount) included) with
    /// the contents and content type of the file `path`, in place of the reason
    /// phrase as plain text; `HEAD` gets its length and no body. `path` may start
    /// with `/`; one that names no file is an error of [`build`](Builder::build).
    pub fn not_found(mut self, path: &str) -> Builder<'a> {
        self.not_found = Some(path.to_string());
        self
    }

    /// Marks the files whose paths match `pattern` (the language of
    /// [`Dir::glob`](crate::Dir::glob), such as `assets/*-[0-9a-f]*.js`) as never
    /// changing: their answers carry `Cache-Control: public, max-age=31536000,
    /// immutable` in place of `no-cache`. Meant for names that change with their
    /// contents; may be given several times. A precompressed sibling sent in place
    /// of a file carries the file's policy.
    pub fn immutable(mut self, pattern: &str) -> Builder<'a> {
        self.immutable.push(pattern.to_string());
        self
    }

    /// Serves the entries with a name segment that begins with `.` too, when
    /// `serve` is true. By default they are answered as files the tree does not
    /// hold (404, or the [not-found](Builder::not_found) page, or for a navigation
    /// the [fallback](Builder::fallback)), however the target spells the dot, so a
    /// `.env`, a `.git/` or an editor's `.swp` that the tree embeds is not served
    /// to whoever asks for it; only `.well-known/` at the top of the served
    /// directory is served, as the web expects (`/.well-known/security.txt`).
    ///
    /// ```
    /// # use trove::respond::Responder;
    /// static SITE: trove::Dir = trove::Dir::new("", &[trove::DirEntry::File(trove::File::new(".env", b"KEY=1"))]);
    /// assert_eq!(Responder::new(&SITE).respond("GET", b"/.env", &()).status(), 404);
    /// let all = Responder::builder(&SITE).dotfiles(true).build()?;
    /// assert_eq!(all.respond("GET", b"/.env", &()).status(), 200);
    /// # Ok::<(), trove::respond::BuildError>(())
    /// ```
    pub fn dotfiles(mut self, serve: bool) -> Builder<'a> {
        self.dotfiles = serve;
        self
    }

    /// The responder, having walked the tree once and computed every file's tag;
    /// an error when an option cannot be honoured.
    pub fn build(self) -> Result<Responder<'a>, BuildError> {
        let mount = match &self.mount {
            None => Mount::default(),
            Some(prefix) => {
                Mount::new(prefix).ok_or_else(|| BuildError::new(Fault::Mount(prefix.clone())))?
            }
        };
        for pattern in &self.immutable {
            check(pattern)
                .map_err(|error| BuildError::new(Fault::Pattern(pattern.clone(), error)))?;
        }
        let mut table = Table::new(&self.root, self.dotfiles, &self.known_tags);
        let file = |option: &'static str, path: &Option<String>| match path {
            None => Ok(None),
            Some(path) => {
                let key = path.strip_prefix('/').unwrap_or(path);
                if !self.dotfiles && is_hidden(key) {
                    return Err(BuildError::new(Fault::Hidden(option, path.clone())));
                }
                match table.file_named(key) {
                    Some(file) => Ok(Some(file)),
                    None => Err(BuildError::new(Fault::MissingFile(option, path.clone()))),
                }
            }
        };
        let fallback = file("fallback", &self.fallback)?;
        let not_found = file("not-found", &self.not_found)?;
        if !self.immutable.is_empty() {
            table.mark_immutable(|key| {
                self.immutable
                    .iter()
                    .any(|pattern| matches_path(pattern, key))
            });
        }
        Ok(Responder {
            table,
            settings: Settings {
                mount,
                fallback,
                not_found,
            },
        })
    }
}
