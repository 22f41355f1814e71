//! What the responder costs per request, without any server: nanoseconds per
//! `Responder::respond` call, per writing out its header fields as a server on its
//! own buffer does (`Display`) and per taking each value as text as a framework on
//! the `http` crate does (`as_bytes`), for the example site and for a tree of 10,000
//! files; and the allocations of one answer with its values as text, which must be
//! none.
//!
//! Run with `cargo bench -p trove --bench respond`.

use std::fmt::Write as _;
use std::hint::black_box;
use std::time::Instant;

#[path = "../tests/support/allocations.rs"]
mod allocations;
#[path = "support/per_call.rs"]
mod per_call;

use allocations::allocations;
use per_call::nanos_per_call;
use trove::respond::{Responder, SourceResponder};
use trove::{Dir, DirEntry, File};

static SITE: Dir = trove::trove!("$CARGO_MANIFEST_DIR/../examples/site");

/// A tree of 100 directories of 100 files each.
fn wide_tree() -> Dir<'static> {
    let dirs: Vec<DirEntry<'static>> = (0..100)
        .map(|d| {
            let files: Vec<DirEntry<'static>> = (0..100)
                .map(|f| {
                    let path: &'static str =
                        Box::leak(format!("d{d:03}/f{f:03}.html").into_boxed_str());
                    DirEntry::File(File::new(path, b"<p>contents</p>"))
                })
                .collect();
            let path: &'static str = Box::leak(format!("d{d:03}").into_boxed_str());
            DirEntry::Dir(Dir::new(path, Box::leak(files.into_boxed_slice())))
        })
        .collect();
    Dir::new("", Box::leak(dirs.into_boxed_slice()))
}

/// A request to time: what it is, whom it goes to, its target and header fields.
type Case<'a> = (
    &'a str,
    &'a Responder<'a>,
    &'a [u8],
    &'a [(&'a str, &'a str)],
);

fn main() {
    let site = Responder::new(&SITE);
    let app = Responder::builder(&SITE)
        .mount("/static/")
        .fallback("index.html")
        .immutable("js/*.js")
        .build()
        .unwrap();
    let started = Instant::now();
    let wide_root = wide_tree();
    let wide = Responder::new(&wide_root);
    let made = started.elapsed();
    let tag = site
        .respond("GET", b"/css/site.css", &())
        .header("ETag")
        .unwrap()
        .to_string();
    let browser: &[(&str, &str)] = &[
        ("Host", "127.0.0.1:8080"),
        ("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0"),
        ("Accept", "text/css,*/*;q=0.1"),
        ("Accept-Encoding", "gzip, deflate, br"),
        ("Accept-Language", "en-GB,en;q=0.9"),
    ];
    let navigation: &[(&str, &str)] = &[
        ("Host", "127.0.0.1:8080"),
        ("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0"),
        ("Accept", "text/html,application/xhtml+xml,*/*;q=0.8"),
        ("Accept-Encoding", "gzip, deflate, br"),
        ("Sec-Fetch-Dest", "document"),
        ("Sec-Fetch-Mode", "navigate"),
    ];
    let revalidate: &[(&str, &str)] = &[("Host", "a"), ("If-None-Match", &tag)];
    let range: &[(&str, &str)] = &[("Host", "a"), ("Range", "bytes=100-199")];
    let cases: &[Case] = &[
        ("hit, no header fields", &site, b"/css/site.css", &[]),
        (
            "hit, a browser's header fields",
            &site,
            b"/css/site.css",
            browser,
        ),
        (
            "hit with a gzip sibling chosen",
            &site,
            b"/js/app.js",
            browser,
        ),
        ("directory index", &site, b"/", browser),
        ("revalidation (304)", &site, b"/css/site.css", revalidate),
        ("range (206)", &site, b"/img/logo.png", range),
        ("percent-encoded hit", &site, b"/css/site%2Ecss", &[]),
        ("miss (404)", &site, b"/missing.html", browser),
        ("redirect (301)", &site, b"/docs?x=1", &[]),
        (
            "client-side route (fallback), mounted",
            &app,
            b"/static/settings/profile",
            navigation,
        ),
        (
            "immutable hit, mounted",
            &app,
            b"/static/js/app.js",
            browser,
        ),
        (
            "hit in a tree of 10,000 files",
            &wide,
            b"/d057/f042.html",
            browser,
        ),
        (
            "miss in a tree of 10,000 files",
            &wide,
            b"/d057/f042.htm",
            browser,
        ),
    ];
    println!("| request | respond ns | respond and write the fields ns | respond and copy the values ns | allocations |");
    println!("|---|---|---|---|---|");
    let mut buffer = String::with_capacity(1024);
    let mut bytes: Vec<u8> = Vec::with_capacity(1024);
    for &(name, responder, target, headers) in cases {
        let decide = nanos_per_call(|| {
            let response = responder.respond("GET", black_box(target), black_box(headers));
            usize::from(response.status()) + response.body().len()
        });
        let write = nanos_per_call(|| {
            let response = responder.respond("GET", black_box(target), black_box(headers));
            buffer.clear();
            for (field, value) in response.headers() {
                let _ = write!(buffer, "{field}: {value}\r\n");
            }
            buffer.len() + response.body().len()
        });
        let copy = nanos_per_call(|| {
            let response = responder.respond("GET", black_box(target), black_box(headers));
            bytes.clear();
            for (field, value) in response.headers() {
                bytes.extend_from_slice(field.as_bytes());
                bytes.extend_from_slice(value.as_bytes());
            }
            bytes.len() + response.body().len()
        });
        let before = allocations();
        let response = responder.respond("GET", target, headers);
        let text: usize = response
            .headers()
            .map(|(_, value)| value.as_str().len())
            .sum();
        let allocations = allocations() - before;
        black_box(text);
        println!("| {name} | {decide:.0} | {write:.0} | {copy:.0} | {allocations} |");
    }
    println!();
    println!(
        "Making the responder for the tree of 10,000 files (15 bytes each): {:.1} ms.",
        made.as_secs_f64() * 1000.0
    );
    // A server written against a source, built without `live`: the same answer,
    // with its body handed on as the embedded bytes.
    static EMBEDDED: trove::Source = trove::Source::embedded(&SITE);
    static SOURCE: SourceResponder = SourceResponder::new(&EMBEDDED);
    let direct = nanos_per_call(|| {
        let response = site.respond("GET", black_box(b"/css/site.css"), black_box(browser));
        usize::from(response.status()) + response.body().len()
    });
    let through_source = nanos_per_call(|| {
        let answer = SOURCE.respond("GET", black_box(b"/css/site.css"), black_box(browser));
        usize::from(answer.status()) + answer.into_body().len()
    });
    println!(
        "A hit for /css/site.css: {direct:.0} ns through `Responder::respond`, \
         {through_source:.0} ns through an embedded source's `SourceResponder::respond`, \
         the body handed on."
    );
}
