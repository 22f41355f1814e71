//! Serving a live source: the answers of the embedded tree's responder for
//! the same directory, new tags after an edit, and `500` with the macro's
//! message while the tree cannot be read.
#![cfg(unix)]

mod support;

use std::fs;
use std::path::Path;
use std::thread;

use support::fixture::{write_file, TempDir};
use support::live_source::{eventually, live_source};
use trove::live::REFRESH_INTERVAL;
use trove::respond::{CurrentResponder, Responder, Response, SourceResponder};

static SITE: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/served");
const SITE_DIR: &str = concat!(env!("CARGO_MANIFEST_DIR"), "/tests/fixtures/served");

/// A live responder for `root`, whose pages are sent as they are on disk.
fn live_responder(root: &Path) -> &'static SourceResponder {
    let source = live_source(root);
    Box::leak(Box::new(SourceResponder::new(source).reload(false)))
}

/// A method, a target and header fields.
type Request<'a> = (&'a str, &'a [u8], Vec<(&'a str, &'a str)>);

/// Everything an answer says: status, header fields in order, body.
fn said(response: &Response) -> (u16, Vec<(String, String)>, Vec<u8>) {
    let fields = response
        .headers()
        .map(|(name, value)| (name.to_string(), value.to_string()))
        .collect();
    (response.status(), fields, response.body().to_vec())
}

#[test]
fn a_live_tree_is_answered_as_the_embedded_one() {
    let embedded = Responder::new(&SITE);
    let live = live_responder(Path::new(SITE_DIR));
    let tag = embedded
        .respond("GET", b"/css/site.css", &())
        .header("ETag")
        .unwrap()
        .to_string();
    let requests: &[Request] = &[
        ("GET", b"/", vec![]),
        ("GET", b"/index.html", vec![]),
        ("HEAD", b"/css/site.css", vec![]),
        ("GET", b"/css/site.css", vec![("If-None-Match", &tag)]),
        ("GET", b"/css/site.css", vec![("Range", "bytes=2-5")]),
        ("GET", b"/js/app.js", vec![("Accept-Encoding", "gzip")]),
        ("GET", b"/js/app.js", vec![]),
        ("GET", b"/docs", vec![]),
        ("GET", b"/missing", vec![]),
        ("GET", b"/../x", vec![]),
        ("POST", b"/", vec![]),
    ];
    let current = live.current();
    for (method, target, headers) in requests {
        assert_eq!(
            said(&current.respond(method, target, headers.as_slice())),
            said(&embedded.respond(method, target, headers.as_slice())),
            "{method} {}",
            String::from_utf8_lossy(target)
        );
    }
}

#[test]
fn an_edit_gets_a_new_tag() {
    let base = TempDir::new("live-respond");
    let root = base.path().join("site");
    write_file(&root.join("index.html"), b"<p>one</p>");
    write_file(&root.join("style.css"), b"a { }");
    let responder = live_responder(&root);

    let first = responder.current();
    let old = first.respond("GET", b"/index.html", &());
    let old_tag = old.header("ETag").unwrap().to_string();
    assert_eq!(old.body(), b"<p>one</p>");
    let style_tag = |current: &CurrentResponder| {
        let answer = current.respond("GET", b"/style.css", &());
        answer.header("ETag").unwrap().to_string()
    };
    let old_style_tag = style_tag(&first);
    thread::sleep(REFRESH_INTERVAL);
    assert!(
        std::sync::Arc::ptr_eq(&first, &responder.current()),
        "nothing changed: the same responder"
    );

    fs::write(root.join("index.html"), b"<p>two</p>").unwrap();
    let asked_again = [("If-None-Match", old_tag.as_str())];
    let current = eventually("the edit", || {
        let current = responder.current();
        let edited = current.respond("GET", b"/index.html", &()).body() != b"<p>one</p>";
        edited.then_some(current)
    });
    let fresh = current.respond("GET", b"/index.html", asked_again.as_slice());
    let new_tag = fresh.header("ETag").unwrap().to_string();
    assert_eq!((fresh.status(), fresh.body()), (200, &b"<p>two</p>"[..]));
    assert_ne!(new_tag, old_tag);
    assert_eq!(
        style_tag(&current),
        old_style_tag,
        "unchanged, the same tag"
    );
    let asked_new = [("If-None-Match", new_tag.as_str())];
    assert_eq!(
        current
            .respond("GET", b"/index.html", asked_new.as_slice())
            .status(),
        304
    );
    // The answer given before the edit still holds the bytes it had.
    assert_eq!(old.body(), b"<p>one</p>");
}

/// The messages a [`SourceResponder`]'s log got, in order.
static LOGGED: std::sync::Mutex<Vec<Option<String>>> = std::sync::Mutex::new(Vec::new());

#[test]
fn a_tree_that_cannot_be_read_leaves_the_last_good_one_served_with_a_notice() {
    let base = TempDir::new("live-last-good");
    let root = base.path().join("site");
    write_file(&root.join("index.html"), b"<body><p>page</p></body>");
    write_file(&root.join("style.css"), b"a { }");
    let responder: &'static SourceResponder = Box::leak(Box::new(
        SourceResponder::new(live_source(&root))
            .reload(false)
            .log(|failure| LOGGED.lock().unwrap().push(failure.map(String::from))),
    ));
    let good = responder.current();
    let page = good.respond("GET", b"/", &());
    assert_eq!(
        page.body(),
        b"<body><p>page</p></body>",
        "no script: reload is off"
    );
    let style_tag = good
        .respond("GET", b"/style.css", &())
        .header("ETag")
        .unwrap()
        .to_string();

    // An editor's lock link, which the macro refuses.
    let lock = root.join(".#index.html");
    support::fixture::make_link("user@host.1234:1700000000", &lock);
    let message = format!("\"{}\" is neither a file nor a directory", lock.display());
    assert_eq!(
        live_source(&root).snapshot().unwrap_err().message(),
        message,
        "the source tells the truth"
    );
    let failing = eventually("the failure", || {
        let current = responder.current();
        current.failure().is_some().then_some(current)
    });
    assert_eq!(failing.failure(), Some(message.as_str()));
    let style = failing.respond(
        "GET",
        b"/style.css",
        &[("If-None-Match", style_tag.as_str())],
    );
    assert_eq!(style.status(), 304, "the last good tree, with its tags");
    assert_eq!(style.header("X-Trove-Failure").unwrap().as_str(), message);
    let style = failing.respond("GET", b"/style.css", &());
    assert_eq!(style.body(), b"a { }");
    let page = failing.respond("GET", b"/index.html", &[("Range", "bytes=0-3")]);
    let text = String::from_utf8(page.body().to_vec()).unwrap();
    assert_eq!(page.status(), 200, "a page with a notice is sent whole");
    assert!(
        text.starts_with("<body><p>page</p><div id=\"trove-live-failure\""),
        "{text}"
    );
    assert!(text.ends_with("</div></body>"), "{text}");
    assert!(
        text.contains("add &quot;.#*&quot; to the exclude patterns"),
        "{text}"
    );
    assert_eq!(
        page.header("Content-Length").unwrap().to_string(),
        text.len().to_string()
    );
    assert!(page.header("ETag").is_none());
    // The same failure again is the same responder, and is not logged again.
    thread::sleep(REFRESH_INTERVAL);
    assert!(std::sync::Arc::ptr_eq(&failing, &responder.current()));

    fs::remove_file(&lock).unwrap();
    let mended = eventually("the mended tree", || {
        let current = responder.current();
        current.failure().is_none().then_some(current)
    });
    let page = mended.respond("GET", b"/", &());
    assert_eq!(page.body(), b"<body><p>page</p></body>");
    assert!(page.header("X-Trove-Failure").is_none());
    let logged = LOGGED.lock().unwrap().clone();
    assert_eq!(logged.len(), 2, "{logged:?}");
    assert!(
        logged[0].as_ref().unwrap().starts_with(&message),
        "{logged:?}"
    );
    assert!(
        logged[0].as_ref().unwrap().contains("\".#*\""),
        "{logged:?}"
    );
    assert_eq!(logged[1], None);
}

#[test]
fn a_tree_never_read_is_a_500_with_the_macros_message() {
    let base = TempDir::new("live-never-good");
    let root = base.path().join("site");
    write_file(&root.join("index.html"), b"<p>one</p>");
    let fifo = root.join("pipe");
    support::fixture::make_fifo(&fifo);
    let responder = live_responder(&root);
    let message = format!("\"{}\" is neither a file nor a directory", fifo.display());
    let broken = responder.current();
    assert!(broken.snapshot().is_none());
    for (method, body) in [("GET", message.as_bytes()), ("HEAD", &b""[..])] {
        let answer = broken.respond(method, b"/index.html", &());
        assert_eq!(answer.reason(), "Internal Server Error");
        let field = |name: &str, value: &str| (name.to_string(), value.to_string());
        assert_eq!(
            said(&answer),
            (
                500,
                vec![
                    field("Content-Type", "text/plain; charset=utf-8"),
                    field("Content-Length", &message.len().to_string()),
                    field("X-Content-Type-Options", "nosniff"),
                    field("X-Trove-Failure", &message),
                ],
                body.to_vec()
            ),
            "{method}"
        );
    }
    fs::remove_file(&fifo).unwrap();
    eventually("the mended tree", || {
        (responder.respond("GET", b"/index.html", &()).status() == 200).then_some(())
    });
}

#[test]
fn the_options_hold_for_every_version_and_one_the_tree_cannot_honour_is_shown() {
    let base = TempDir::new("live-options");
    let root = base.path().join("app");
    write_file(&root.join("index.html"), b"shell one");
    write_file(&root.join(".env"), b"SECRET=1");
    let source = live_source(&root);
    let responder: &'static SourceResponder = Box::leak(Box::new(
        SourceResponder::with_options(source, |builder| builder.fallback("index.html"))
            .reload(false),
    ));
    let route = |expected: (u16, &[u8])| {
        eventually(&format!("{expected:?}"), || {
            let current = responder.current();
            let answer = current.respond("GET", b"/settings/profile", &[("Accept", "text/html")]);
            ((answer.status(), answer.body()) == expected).then_some(())
        })
    };
    route((200, b"shell one"));
    let secret = responder.current().respond("GET", b"/.env", &()).status();
    assert_eq!(secret, 404, "a dotfile on disk is not served live either");

    fs::write(root.join("index.html"), b"shell two").unwrap();
    route((200, b"shell two"));

    fs::rename(root.join("index.html"), root.join("moved.html")).unwrap();
    // The last good tree is served, and the failure shown.
    let page = eventually("the failure", || {
        let page = responder.respond("GET", b"/settings/profile", &[("Accept", "text/html")]);
        (page.status() == 200
            && page
                .body()
                .starts_with(b"shell two<div id=\"trove-live-failure\""))
        .then_some(page)
    });
    assert!(page.header("X-Trove-Failure").is_some());
    assert_eq!(
        responder.current().failure(),
        Some("the fallback file `index.html` is not a file of the served directory")
    );

    fs::rename(root.join("moved.html"), root.join("index.html")).unwrap();
    route((200, b"shell two"));
}

/// The version a page's script names, as it carries it.
fn page_version(page: &[u8]) -> String {
    let page = String::from_utf8_lossy(page);
    let start = page.find(",v=\"").expect("the page carries its version") + 4;
    page[start..].split('"').next().unwrap().to_string()
}

#[test]
fn live_pages_wait_for_the_next_version_and_learn_what_changed() {
    let base = TempDir::new("live-reload");
    let root = base.path().join("site");
    write_file(
        &root.join("index.html"),
        b"<html><body><p>one</p></body></html>",
    );
    write_file(&root.join("css/site.css"), b"p { color: red }");
    let responder: &'static SourceResponder =
        Box::leak(Box::new(SourceResponder::new(live_source(&root))));

    let page = responder.respond("GET", b"/", &[("Accept-Encoding", "gzip")]);
    let text = String::from_utf8(page.body().to_vec()).unwrap();
    assert!(text.starts_with("<html><body><p>one</p><script>"), "{text}");
    assert!(text.ends_with("</script></body></html>"), "{text}");
    assert!(page.header("ETag").is_none());
    let style = responder.respond("GET", b"/css/site.css", &());
    assert_eq!(
        style.body(),
        b"p { color: red }",
        "only pages carry the script"
    );

    let version = page_version(page.body());
    let ask = |since: &str| format!("/.trove/live?since={since}").into_bytes();
    assert!(responder.waits(&ask(&version)) && !responder.waits(b"/css/site.css"));
    // A page of another run, or one that names no version, reloads at once.
    for stale in ["0.1", "x"] {
        let target = ask(stale);
        let answer = responder.respond("GET", &target, &());
        assert_eq!(
            answer.header("Content-Type").unwrap().as_str(),
            "application/json"
        );
        assert!(String::from_utf8_lossy(answer.body()).contains("\"reload\":true"));
    }

    // One request waits while the style sheet is saved, then names it alone.
    let waiting = {
        let target = ask(&version);
        thread::spawn(move || {
            let answer = responder.respond("GET", &target, &());
            (
                answer.status(),
                String::from_utf8(answer.body().to_vec()).unwrap(),
            )
        })
    };
    thread::sleep(REFRESH_INTERVAL * 3);
    assert!(!waiting.is_finished(), "nothing changed yet");
    let saved = std::time::Instant::now();
    fs::write(root.join("css/site.css"), b"p { color: blue }").unwrap();
    let (status, said) = waiting.join().unwrap();
    assert!(saved.elapsed() < std::time::Duration::from_millis(500));
    assert_eq!(status, 200);
    let next = said.split('"').nth(3).unwrap().to_string();
    assert_ne!(next, version);
    assert_eq!(
        said,
        format!("{{\"version\":\"{next}\",\"styles\":[\"css/site.css\"]}}")
    );

    // Asked since the page's first version, both steps are told; an edited page
    // reloads.
    fs::write(root.join("index.html"), b"<p>two</p>").unwrap();
    let target = ask(&next);
    let said = responder.respond("GET", &target, &());
    assert!(String::from_utf8_lossy(said.body()).ends_with(",\"reload\":true}"));
}

#[test]
fn an_embedded_tree_is_served_as_it_is_with_no_endpoint() {
    static EMBEDDED: trove::Source = trove::Source::embedded(&SITE);
    static RESPONDER: SourceResponder = SourceResponder::new(&EMBEDDED);
    let page = RESPONDER.respond("GET", b"/index.html", &());
    assert!(std::ptr::eq(
        page.body(),
        SITE.file("index.html").unwrap().contents()
    ));
    assert!(
        page.into_body().as_static().is_some(),
        "the embedded bytes, not a copy"
    );
    assert!(!RESPONDER.waits(b"/.trove/live?since=1.1"));
    assert_eq!(
        RESPONDER
            .respond("GET", b"/.trove/live?since=1.1", &())
            .status(),
        404
    );
}
