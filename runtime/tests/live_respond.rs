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

fn live_responder(root: &Path) -> &'static SourceResponder {
    let source = live_source(root);
    Box::leak(Box::new(SourceResponder::new(source)))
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
fn an_edit_gets_a_new_tag_and_a_broken_tree_a_500_with_the_macros_message() {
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

    let fifo = root.join("pipe");
    support::fixture::make_fifo(&fifo);
    thread::sleep(REFRESH_INTERVAL);
    let message = format!("\"{}\" is neither a file nor a directory", fifo.display());
    let broken = responder.current();
    for (method, body) in [("GET", message.as_bytes()), ("HEAD", &b""[..])] {
        let answer = broken.respond(method, b"/index.html", &());
        assert_eq!(answer.reason(), "Internal Server Error");
        assert_eq!(
            said(&answer),
            (
                500,
                vec![
                    (
                        "Content-Type".to_string(),
                        "text/plain; charset=utf-8".to_string()
                    ),
                    ("Content-Length".to_string(), message.len().to_string()),
                    ("X-Content-Type-Options".to_string(), "nosniff".to_string())
                ],
                body.to_vec()
            ),
            "{method}"
        );
    }
    fs::remove_file(&fifo).unwrap();
    thread::sleep(REFRESH_INTERVAL);
    let mended = responder.current();
    assert_eq!(mended.respond("GET", b"/style.css", &()).body(), b"a { }");
}

#[test]
fn the_options_hold_for_every_version_and_one_the_tree_cannot_honour_is_a_500() {
    let base = TempDir::new("live-options");
    let root = base.path().join("app");
    write_file(&root.join("index.html"), b"shell one");
    write_file(&root.join(".env"), b"SECRET=1");
    let source = live_source(&root);
    let responder: &'static SourceResponder =
        Box::leak(Box::new(SourceResponder::with_options(source, |builder| {
            builder.fallback("index.html")
        })));
    // Each change is answered once its writer is done with it.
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
    route((
        500,
        b"the fallback file `index.html` is not a file of the served directory",
    ));
    assert!(
        responder.current().snapshot().is_some(),
        "the tree itself was read"
    );

    fs::rename(root.join("moved.html"), root.join("index.html")).unwrap();
    route((200, b"shell two"));
}
