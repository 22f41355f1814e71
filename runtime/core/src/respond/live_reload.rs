//! Pages that follow a live tree: the script an HTML page runs, the endpoint it
//! asks, and what changed between two versions.
//!
//! The script is a file of the responder's own, `{mount}/.trove/live.js`, that the
//! page names in a `<script src>`, and the notice of a failure links a style sheet
//! of its own, `{mount}/.trove/live.css`: nothing inline, so a page whose
//! Content-Security-Policy allows scripts, styles and requests from `'self'`
//! follows the tree as any other does.
//!
//! The page asks `{mount}/.trove/live?since=VERSION` and the answer comes when the
//! version served is another one (or after [`LONG_POLL`] with the same one): a long
//! poll. It is an ordinary request with a small, complete answer, so every server
//! that can answer a request on a thread of its own serves it as it serves a file;
//! an event stream would need a body that the server writes piece by piece as
//! changes come, which no server's glue for [`Response`](super::Response) does. The
//! answer tells the page whether to reload, or which style sheets to fetch again
//! when nothing but style sheets changed.

use std::collections::BTreeMap;
use std::string::String;
use std::time::Duration;
use std::vec::Vec;

use super::live_notice::is_dropping;
use super::Responder;

/// The path of the endpoint below the mount prefix.
pub(crate) const ENDPOINT: &[u8] = b".trove/live";

/// The content type of the endpoint's answers.
pub(crate) const ANSWER_TYPE: &str = "application/json";

/// How long a request to the endpoint waits for a change before it is answered
/// with the same version; the page asks again at once.
pub(crate) const LONG_POLL: Duration = Duration::from_secs(25);

/// One version of what a source responder serves: a number that is new for each
/// change of the tree served or of its failure, within one run of the program
/// (`epoch` tells runs apart, so that a page from an earlier run reloads).
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) struct Version {
    pub(crate) epoch: u64,
    pub(crate) number: u64,
}

impl Version {
    /// The version as the page carries it.
    pub(crate) fn token(&self) -> String {
        std::format!("{:x}.{}", self.epoch, self.number)
    }

    /// The version named in the endpoint's query `since=TOKEN`, if any.
    pub(crate) fn asked(query: Option<&[u8]>) -> Option<Version> {
        let query = core::str::from_utf8(query?).ok()?;
        let token = query
            .split('&')
            .find_map(|pair| pair.strip_prefix("since="))?;
        let (epoch, number) = token.split_once('.')?;
        Some(Version {
            epoch: u64::from_str_radix(epoch, 16).ok()?,
            number: number.parse().ok()?,
        })
    }
}

/// What changed from one version to the next, as the page acts on it.
#[derive(Clone, Debug, PartialEq, Eq)]
pub(crate) enum Change {
    /// Nothing but these style sheets (paths in the tree), each edited in place.
    Styles(Vec<String>),
    /// Anything else: the page reloads.
    Reload,
}

impl Change {
    /// The change from `old` to `new`, the responders of two versions: in the
    /// files they serve, since a page can fetch no other (a dotfile's edit, an
    /// editor's swap file coming and going, changes nothing for it), and of
    /// those, in the ones that are not an editor's droppings: vim's save of a
    /// style sheet puts its backup `site.css~` beside it for a moment.
    pub(crate) fn between(old: &Responder<'_>, new: &Responder<'_>) -> Change {
        let (before, after) = (pages_load(old), pages_load(new));
        if before.len() != after.len() || before.keys().ne(after.keys()) {
            return Change::Reload;
        }
        let mut styles = Vec::new();
        for ((path, was), is) in before.iter().zip(after.values()) {
            // The same bytes in the same place are a file that did not change.
            if core::ptr::eq(*was, *is) || was == is {
                continue;
            }
            if !is_style(path) {
                return Change::Reload;
            }
            styles.push(String::from(*path));
        }
        Change::Styles(styles)
    }

    /// The change over two steps, this one and then `next`.
    pub(crate) fn then(self, next: &Change) -> Change {
        match (self, next) {
            (Change::Styles(mut styles), Change::Styles(more)) => {
                for style in more {
                    if !styles.contains(style) {
                        styles.push(style.clone());
                    }
                }
                Change::Styles(styles)
            }
            _ => Change::Reload,
        }
    }
}

/// The files of `responder` that a page may load, by their paths in the tree.
fn pages_load<'a>(responder: &Responder<'a>) -> BTreeMap<&'a str, &'a [u8]> {
    let files = responder.served_files();
    files
        .filter(|(path, _)| !is_dropping(path.rsplit('/').next().unwrap_or(path)))
        .collect()
}

/// Whether the browser applies `path` as a style sheet: a `.css` file, or its
/// precompressed sibling.
fn is_style(path: &str) -> bool {
    let path = path.to_ascii_lowercase();
    [".css", ".css.gz", ".css.br"]
        .iter()
        .any(|end| path.ends_with(end))
}

/// The endpoint's answer: the version now and what the page does about it.
pub(crate) fn answer_text(now: Version, change: Option<&Change>) -> String {
    let mut text = std::format!("{{\"version\":\"{}\"", now.token());
    match change {
        None => {}
        Some(Change::Reload) => text.push_str(",\"reload\":true"),
        // No style sheet changed: the page has nothing to fetch again.
        Some(Change::Styles(styles)) if styles.is_empty() => {}
        Some(Change::Styles(styles)) => {
            text.push_str(",\"styles\":[");
            for (at, style) in styles.iter().enumerate() {
                if at > 0 {
                    text.push(',');
                }
                push_json_string(&mut text, style);
            }
            text.push(']');
        }
    }
    text.push('}');
    text
}

/// The tag that makes a page run the script, [`SCRIPT`], which asks the endpoint
/// below `base` since `version`. `base` is the path of the served root as a URL
/// path ([`url_base`]). The script is a file of the responder's, not text in the
/// page, so that a page whose Content-Security-Policy allows scripts from
/// `'self'` but none inline runs it.
pub(crate) fn script_tag(base: &str, version: Version) -> String {
    std::format!(
        "<script src=\"{base}{SCRIPT_PATH}\" data-version=\"{}\" defer></script>",
        version.token()
    )
}

/// The path of the script below the mount prefix.
pub(crate) const SCRIPT_PATH: &str = ".trove/live.js";

/// The script: it reads the version from its tag, the endpoint and the served
/// root from its own address.
pub(crate) const SCRIPT: &str = include_str!("live_reload.js");

/// The path of the notice's style sheet below the mount prefix.
pub(crate) const NOTICE_STYLE_PATH: &str = ".trove/live.css";

/// The notice's style sheet, which the notice links rather than carries, for a
/// page whose policy allows no inline style.
pub(crate) const NOTICE_STYLE: &str = include_str!("live_notice.css");

/// The responder's own file at `path` below the mount prefix, with its content
/// type: the script where pages run it, the notice's style sheet always.
pub(crate) fn own_file(path: &[u8], reload: bool) -> Option<(&'static str, &'static str)> {
    if path == SCRIPT_PATH.as_bytes() && reload {
        Some((SCRIPT, "text/javascript; charset=utf-8"))
    } else if path == NOTICE_STYLE_PATH.as_bytes() {
        Some((NOTICE_STYLE, "text/css; charset=utf-8"))
    } else {
        None
    }
}

/// The path of the served root as it goes in a page's URLs: `/`, or the mount
/// prefix between two `/`, every byte but unreserved ones percent-encoded (the
/// prefix is compared with a target decoded), so it needs no escape in HTML
/// either.
pub(crate) fn url_base(mount: &str) -> String {
    let mut base = String::from("/");
    for &byte in mount.as_bytes() {
        if byte.is_ascii_alphanumeric() || matches!(byte, b'-' | b'.' | b'_' | b'~' | b'/') {
            base.push(char::from(byte));
        } else {
            base.push_str(&std::format!("%{byte:02X}"));
        }
    }
    if !mount.is_empty() {
        base.push('/');
    }
    base
}

/// `html` with `fragment` put where a page's end is: before its last `</body>`,
/// else before its last `</html>`, else at the end.
pub(crate) fn inject(html: &[u8], fragment: &str) -> Vec<u8> {
    let at = last_tag(html, b"</body")
        .or_else(|| last_tag(html, b"</html"))
        .unwrap_or(html.len());
    let mut page = Vec::with_capacity(html.len() + fragment.len());
    page.extend_from_slice(&html[..at]);
    page.extend_from_slice(fragment.as_bytes());
    page.extend_from_slice(&html[at..]);
    page
}

/// Where the last `tag` (lower case) begins in `html`, ASCII case ignored.
fn last_tag(html: &[u8], tag: &[u8]) -> Option<usize> {
    (0..=html.len().checked_sub(tag.len())?)
        .rev()
        .find(|&at| html[at..at + tag.len()].eq_ignore_ascii_case(tag))
}

/// `text` as a JSON string, with `<`, `>` and `&` escaped as well, so that it is
/// safe where markup holds it too.
fn push_json_string(out: &mut String, text: &str) {
    out.push('"');
    for c in text.chars() {
        match c {
            '"' => out.push_str("\\\""),
            '\\' => out.push_str("\\\\"),
            // `<` would let `</script>` end the element.
            '<' | '>' | '&' | '\u{2028}' | '\u{2029}' => {
                out.push_str(&std::format!("\\u{:04x}", u32::from(c)))
            }
            c if c < ' ' => out.push_str(&std::format!("\\u{:04x}", u32::from(c))),
            c => out.push(c),
        }
    }
    out.push('"');
}

/// The fragment a page gets: the notice of a failure, the script, or both.
pub(crate) fn fragment(notice: Option<String>, script: Option<String>) -> String {
    let mut fragment = String::new();
    fragment.extend(notice);
    fragment.extend(script);
    fragment
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::{Dir, DirEntry, File};

    #[test]
    fn the_change_is_the_style_sheets_alone_or_a_reload() {
        static OLD: [DirEntry; 4] = [
            DirEntry::File(File::new(".index.html.swp", b"1")),
            DirEntry::File(File::new("a.css", b"a{}")),
            DirEntry::File(File::new("b.css", b"b{}")),
            DirEntry::File(File::new("index.html", b"<p>")),
        ];
        static CSS: [DirEntry; 4] = [
            DirEntry::File(File::new(".index.html.swp", b"1")),
            DirEntry::File(File::new("a.css", b"a{color:red}")),
            DirEntry::File(File::new("b.css", b"b{}")),
            DirEntry::File(File::new("index.html", b"<p>")),
        ];
        static HTML: [DirEntry; 3] = [
            DirEntry::File(File::new("a.css", b"a{color:red}")),
            DirEntry::File(File::new("b.css", b"b{}")),
            DirEntry::File(File::new("index.html", b"<p>two")),
        ];
        static FEWER: [DirEntry; 2] = [
            DirEntry::File(File::new("a.css", b"a{}")),
            DirEntry::File(File::new("b.css", b"b{}")),
        ];
        // Entries the responder does not serve: an editor's swap file gone
        // and a hidden style sheet edited are nothing for a page.
        static UNSERVED: [DirEntry; 4] = [
            DirEntry::Dir(Dir::new(
                ".theme",
                &[DirEntry::File(File::new(".theme/x.css", b"x{}"))],
            )),
            DirEntry::File(File::new("a.css", b"a{}")),
            DirEntry::File(File::new("b.css", b"b{}")),
            DirEntry::File(File::new("index.html", b"<p>")),
        ];
        static UNSERVED_EDITED: [DirEntry; 4] = [
            DirEntry::Dir(Dir::new(
                ".theme",
                &[DirEntry::File(File::new(".theme/x.css", b"y{}"))],
            )),
            DirEntry::File(File::new("a.css", b"a{}")),
            DirEntry::File(File::new("b.css", b"b{}")),
            DirEntry::File(File::new("index.html", b"<p>")),
        ];
        // vim's save of a style sheet: its backup beside it, the sheet as it
        // was until the new one is written whole.
        static BACKUP: [DirEntry; 4] = [
            DirEntry::File(File::new("a.css", b"a{}")),
            DirEntry::File(File::new("a.css~", b"a{}")),
            DirEntry::File(File::new("b.css", b"b{}")),
            DirEntry::File(File::new("index.html", b"<p>")),
        ];
        let between = |old: &'static [DirEntry<'static>], new: &'static [DirEntry<'static>]| {
            let (old, new) = (Dir::new("", old), Dir::new("", new));
            Change::between(&Responder::new(&old), &Responder::new(&new))
        };
        let styles = Change::Styles(std::vec!["a.css".into()]);
        let nothing = Change::Styles(std::vec![]);
        assert_eq!(between(&OLD, &CSS), styles);
        assert_eq!(between(&CSS, &HTML), Change::Reload);
        assert_eq!(between(&OLD, &FEWER), Change::Reload);
        assert_eq!(between(&OLD, &UNSERVED), nothing);
        assert_eq!(between(&UNSERVED, &UNSERVED_EDITED), nothing);
        assert_eq!(between(&UNSERVED, &BACKUP), nothing);
        assert_eq!(between(&BACKUP, &CSS), styles);
        assert_eq!(styles.clone().then(&nothing), styles);
        assert_eq!(styles.then(&Change::Reload), Change::Reload);
    }

    #[test]
    fn the_fragment_goes_before_the_end_of_the_body() {
        let cases: [(&[u8], &[u8]); 4] = [
            (
                b"<body><p>x</p></BODY></html>",
                b"<body><p>x</p>#</BODY></html>",
            ),
            (b"<p>x</p></html>", b"<p>x</p>#</html>"),
            (b"<p>x", b"<p>x#"),
            (b"", b"#"),
        ];
        for (page, expected) in cases {
            assert_eq!(inject(page, "#"), expected);
        }
    }

    #[test]
    fn the_served_root_goes_in_urls_encoded() {
        // The prefix is compared with targets decoded: a `%` in it is itself.
        let cases = [
            ("", "/"),
            ("static", "/static/"),
            ("a b/s%\"&<", "/a%20b/s%25%22%26%3C/"),
            ("ü", "/%C3%BC/"),
        ];
        for (mount, base) in cases {
            assert_eq!(url_base(mount), base, "{mount}");
        }
    }

    #[test]
    fn versions_round_trip_through_the_query_and_paths_through_json() {
        let version = Version {
            epoch: 0x1f,
            number: 7,
        };
        let query = std::format!("x=1&since={}", version.token());
        assert_eq!(Version::asked(Some(query.as_bytes())), Some(version));
        assert_eq!(Version::asked(Some(b"since=zz")), None);
        assert_eq!(Version::asked(None), None);
        let change = Change::Styles(std::vec!["a\"</script>.css".into()]);
        assert_eq!(
            answer_text(version, Some(&change)),
            "{\"version\":\"1f.7\",\"styles\":[\"a\\\"\\u003c/script\\u003e.css\"]}"
        );
        // With no style sheet to fetch again, the page only learns the version.
        assert_eq!(
            answer_text(version, Some(&Change::Styles(std::vec![]))),
            answer_text(version, None)
        );
    }
}
