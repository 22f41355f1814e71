//! Pages that follow a live tree: the script an HTML page carries, the endpoint it
//! asks, and what changed between two versions.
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

use crate::{Dir, DirEntry};

/// The path of the endpoint below the mount prefix.
pub(crate) const ENDPOINT: &[u8] = b".trove/live";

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
    /// The change from `old` to `new`, two trees served.
    pub(crate) fn between(old: &Dir<'_>, new: &Dir<'_>) -> Change {
        let files = |dir: &Dir<'_>| -> BTreeMap<String, (usize, usize)> {
            dir.walk()
                .filter_map(|entry| match entry {
                    DirEntry::File(file) => Some((
                        file.path().into(),
                        (file.contents().as_ptr() as usize, file.contents().len()),
                    )),
                    DirEntry::Dir(_) => None,
                })
                .collect()
        };
        let (before, after) = (files(old), files(new));
        if before.len() != after.len() || before.keys().ne(after.keys()) {
            return Change::Reload;
        }
        let mut styles = Vec::new();
        for ((path, was), (_, is)) in before.iter().zip(&after) {
            let same = was == is || contents(old, path) == contents(new, path);
            if same {
                continue;
            }
            if !is_style(path) {
                return Change::Reload;
            }
            styles.push(path.clone());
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

fn contents<'a>(dir: &Dir<'a>, path: &str) -> Option<&'a [u8]> {
    dir.file(path).map(|file| file.contents())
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

/// The script a page carries: it asks the endpoint at `endpoint` (a path from
/// the server's root) since `version`, then reloads, or fetches the style sheets
/// named again, each new one in place of the old once it has loaded, so the page
/// never shows unstyled. `base` is the path of the served root (`/` or the mount
/// prefix with its `/`), which the tree's paths are below.
pub(crate) fn script(base: &str, version: Version) -> String {
    let mut script =
        String::from("<script>/* trove live: reloads on a change */(function(){var base=");
    push_json_string(&mut script, base);
    script.push_str(",v=");
    push_json_string(&mut script, &version.token());
    script.push_str(SCRIPT_BODY);
    script.push_str("</script>");
    script
}

const SCRIPT_BODY: &str = ";\
function sheets(){return Array.prototype.filter.call(document.querySelectorAll('link[rel~=\"stylesheet\"]'),\
function(l){return new URL(l.href,location.href).origin===location.origin;});}\
function swap(paths,version){var all=sheets(),hit=all.filter(function(l){\
var p=decodeURIComponent(new URL(l.href,location.href).pathname);\
return paths.some(function(s){return p===base+s||p+'.gz'===base+s||p+'.br'===base+s;});});\
(hit.length?hit:all).forEach(function(l){var n=l.cloneNode(),u=new URL(l.href,location.href);\
u.searchParams.set('trove-live',version);n.href=u.href;n.onload=n.onerror=function(){l.remove();};l.after(n);});}\
function ask(){var asked=Date.now();\
fetch(base+'.trove/live?since='+encodeURIComponent(v),{cache:'no-store'})\
.then(function(r){if(!r.ok)throw r.status;return r.json();})\
.then(function(a){if(a.reload){location.reload();return;}\
if(a.styles)swap(a.styles,a.version);var same=a.version===v;v=a.version;\
setTimeout(ask,same&&Date.now()-asked<1000?1000:0);})\
.catch(function(){setTimeout(ask,1000);});}\
ask();})();";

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

/// `text` as a JSON string, safe inside a `<script>` element too.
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
    use crate::File;

    #[test]
    fn the_change_is_the_style_sheets_alone_or_a_reload() {
        static OLD: [DirEntry; 3] = [
            DirEntry::File(File::new("a.css", b"a{}")),
            DirEntry::File(File::new("b.css", b"b{}")),
            DirEntry::File(File::new("index.html", b"<p>")),
        ];
        static CSS: [DirEntry; 3] = [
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
        let dir = |entries: &'static [DirEntry<'static>]| Dir::new("", entries);
        let styles = Change::Styles(std::vec!["a.css".into()]);
        assert_eq!(Change::between(&dir(&OLD), &dir(&CSS)), styles);
        assert_eq!(Change::between(&dir(&CSS), &dir(&HTML)), Change::Reload);
        assert_eq!(Change::between(&dir(&OLD), &dir(&FEWER)), Change::Reload);
        assert_eq!(styles.clone().then(&Change::Styles(std::vec![])), styles);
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
    }
}
