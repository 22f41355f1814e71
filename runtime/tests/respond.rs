//! The responder's decisions, as pure calls: each case is a request (method, target,
//! header fields) and what the answer must hold, named after the rule it checks and
//! where HTTP states it (RFC 9110 semantics, RFC 9112 message syntax, RFC 3986 URIs).

#[path = "support/allocations.rs"]
mod allocations;

use allocations::allocations;
use trove::respond::{Responder, Response};
use trove::{Dir, DirEntry, File};

static TREE: Dir = Dir::new(
    "",
    &[
        DirEntry::Dir(Dir::new(
            "a b",
            &[DirEntry::File(File::new("a b/c.txt", b"spaced"))],
        )),
        DirEntry::File(File::new("app.js", b"console.log('identity');")),
        DirEntry::File(File::new("app.js.br", b"BROTLI")),
        DirEntry::File(File::new("app.js.gz", b"GZIP")),
        DirEntry::Dir(Dir::new(
            "css",
            &[DirEntry::File(File::new("css/site.css", b"body{}"))],
        )),
        DirEntry::Dir(Dir::new(
            "docs",
            &[
                DirEntry::File(File::new("docs/index.html", b"docs index")),
                DirEntry::File(File::new("docs/letters.txt", b"abcdefghijklmnopqrstuvwxyz")),
                DirEntry::Dir(Dir::new(
                    "docs/sub",
                    &[DirEntry::File(File::new("docs/sub/index.html", b"sub"))],
                )),
            ],
        )),
        DirEntry::File(File::new("empty.txt", b"")),
        DirEntry::File(File::new("index.html", b"<!doctype html>home")),
        DirEntry::File(File::new("only.gz.txt", b"plain")),
        DirEntry::File(File::new("only.gz.txt.gz", b"GZ")),
        DirEntry::Dir(Dir::new(
            "q:x",
            &[DirEntry::File(File::new("q:x/index.html", b"colon"))],
        )),
        DirEntry::File(File::new("track.vtt", b"WEBVTT")),
        DirEntry::File(File::new("\u{e9}t\u{e9}.txt", b"summer")),
    ],
);

/// What an answer must hold: a status, header fields with these values (`None`: the
/// field must be absent) and, where given, the body.
struct Case {
    name: &'static str,
    method: &'static str,
    target: &'static [u8],
    headers: &'static [(&'static str, &'static str)],
    status: u16,
    fields: &'static [(&'static str, Option<&'static str>)],
    body: Option<&'static [u8]>,
}

const fn case(name: &'static str, target: &'static [u8], status: u16) -> Case {
    Case {
        name,
        method: "GET",
        target,
        headers: &[],
        status,
        fields: &[],
        body: None,
    }
}

impl Case {
    const fn method(mut self, method: &'static str) -> Case {
        self.method = method;
        self
    }
    const fn with(mut self, headers: &'static [(&'static str, &'static str)]) -> Case {
        self.headers = headers;
        self
    }
    const fn fields(mut self, fields: &'static [(&'static str, Option<&'static str>)]) -> Case {
        self.fields = fields;
        self
    }
    const fn body(mut self, body: &'static [u8]) -> Case {
        self.body = Some(body);
        self
    }
}

const PLAIN: Option<&str> = Some("text/plain; charset=utf-8");

/// `<path>` in a header value or an expected field stands for the tag of that file.
const CASES: &[Case] = &[
    // Methods.
    case("9110-9.3.1 GET serves the file", b"/index.html", 200)
        .fields(&[
            ("Content-Type", Some("text/html; charset=utf-8")),
            ("Content-Length", Some("19")),
            ("ETag", Some("<index.html>")),
            ("X-Content-Type-Options", Some("nosniff")),
            ("Cache-Control", Some("no-cache")),
            ("Accept-Ranges", Some("bytes")),
            ("Vary", None),
            ("Content-Encoding", None),
        ])
        .body(b"<!doctype html>home"),
    case(
        "9110-9.3.2 HEAD describes the body without it",
        b"/index.html",
        200,
    )
    .method("HEAD")
    .fields(&[
        ("Content-Length", Some("19")),
        ("ETag", Some("<index.html>")),
    ])
    .body(b""),
    case("9110-9.3.2 HEAD of a miss has no body", b"/missing", 404)
        .method("HEAD")
        .body(b""),
    case("9110-15.5.6 POST gets 405 with Allow", b"/index.html", 405)
        .method("POST")
        .fields(&[("Allow", Some("GET, HEAD")), ("Content-Type", PLAIN)]),
    case("9110-9.1 methods are case-sensitive", b"/index.html", 405).method("get"),
    case("9110-15.5.6 OPTIONS * gets 405", b"*", 405).method("OPTIONS"),
    // Target forms.
    case(
        "9112-3.2.1 origin-form with a query",
        b"/index.html?v=3",
        200,
    ),
    case(
        "9112-3.2.2 absolute-form is accepted",
        b"http://example.com/index.html",
        200,
    )
    .body(b"<!doctype html>home"),
    case(
        "9112-3.2.2 absolute-form, scheme in any case, port",
        b"HTTPS://example.com:8443/docs/letters.txt",
        200,
    ),
    case(
        "9112-3.2.2 absolute-form with an empty path is /",
        b"http://example.com",
        200,
    )
    .body(b"<!doctype html>home"),
    case(
        "9112-3.2.2 absolute-form with an empty path and a query",
        b"http://example.com?x",
        200,
    ),
    case(
        "9112-3.2.2 other schemes are refused",
        b"ftp://example.com/index.html",
        400,
    ),
    case(
        "9112-3.2.3 authority-form is refused for GET",
        b"example.com:80",
        400,
    ),
    case("9112-3.2.4 asterisk-form is refused for GET", b"*", 400),
    case("9112-3.2 a relative target is refused", b"index.html", 400),
    case("9112-3.2 an empty target is refused", b"", 400),
    // Control bytes and injection: refused, never copied.
    case(
        "9112-3.2 LF in the query of a redirect is refused",
        b"/docs?a\nSet-Cookie:x=1",
        400,
    ),
    case(
        "9112-3.2 CR in the query of a redirect is refused",
        b"/docs?a\rSet-Cookie:x=1",
        400,
    ),
    case("9112-3.2 NUL in the query is refused", b"/docs?a\0b", 400),
    case(
        "9112-3.2 LF in the path is refused",
        b"/docs\nSet-Cookie:x=1",
        400,
    ),
    case("9112-3.2 CR in the path is refused", b"/index.html\r", 400),
    case("9112-3.2 NUL in the path is refused", b"/index.html\0", 400),
    case("9112-3.2 TAB in the path is refused", b"/index\t.html", 400),
    case(
        "9112-3.2 DEL in the path is refused",
        b"/index\x7f.html",
        400,
    ),
    case(
        "9112-3.2 a space in the target is refused",
        b"/a b/c.txt",
        400,
    ),
    case(
        "9112-3.2.2 LF in the authority is refused",
        b"http://a\nb/index.html",
        400,
    ),
    // Percent-decoding.
    case("3986-2.1 escapes are decoded", b"/index%2Ehtml", 200),
    case(
        "3986-2.1 hex digits in either case",
        b"/%c3%a9t%C3%A9.txt",
        200,
    )
    .body(b"summer"),
    case("3986-2.1 an escaped space", b"/a%20b/c.txt", 200).body(b"spaced"),
    case(
        "3986-2.1 raw UTF-8 is taken as it is",
        "/\u{e9}t\u{e9}.txt".as_bytes(),
        200,
    ),
    case(
        "3986-2.1 a truncated escape is refused",
        b"/index.htm%6",
        400,
    ),
    case("3986-2.1 a non-hex escape is refused", b"/%zz", 400),
    case("3986-2.1 a signed escape is refused", b"/%+4", 400),
    case(
        "3986-2.1 bytes that are not UTF-8 are refused",
        b"/%ff",
        400,
    ),
    case(
        "3986-2.1 an overlong encoding is refused",
        b"/%c0%ae%c0%ae/index.html",
        400,
    ),
    case(
        "3986-2.1 an escaped LF matches no file",
        b"/index.html%0A",
        404,
    ),
    case(
        "3986-2.1 a bad escape in the query is left to the query",
        b"/index.html?%zz",
        200,
    ),
    case("3986-5.2.4 a .. segment is refused", b"/../index.html", 400),
    case("3986-5.2.4 a final .. segment is refused", b"/css/..", 400),
    case(
        "3986-5.2.4 an escaped .. segment is refused",
        b"/css/%2e%2E/index.html",
        400,
    ),
    case(
        "3986-5.2.4 .. behind an escaped slash is refused",
        b"/css%2F..%2Findex.html",
        400,
    ),
    case("3986-5.2.4 ... is a name, not a parent", b"/.../x", 404),
    case(
        "3986-3.3 an escaped slash separates segments",
        b"/docs%2Fletters.txt",
        200,
    ),
    // Lookup and directories.
    case("9110-15.5.5 a missing file gets 404", b"/missing.html", 404)
        .fields(&[("Content-Type", PLAIN), ("ETag", None)])
        .body(b"Not Found"),
    case(
        "9110-15.5.5 a file asked for as a directory",
        b"/index.html/",
        404,
    ),
    case(
        "9110-15.5.5 an empty segment matches nothing",
        b"//index.html",
        404,
    ),
    case("9110-15.5.5 a directory without index.html", b"/css/", 404),
    case("9110-15.3.1 / is the root's index.html", b"/", 200).body(b"<!doctype html>home"),
    case(
        "9110-15.3.1 a directory with / is its index.html",
        b"/docs/",
        200,
    )
    .fields(&[("Content-Type", Some("text/html; charset=utf-8"))])
    .body(b"docs index"),
    case(
        "9110-15.3.1 a directory with an escaped / is its index.html",
        b"/docs%2F",
        200,
    ),
    case(
        "9110-15.4.2 a directory without / is redirected",
        b"/docs",
        301,
    )
    .fields(&[("Location", Some("docs/")), ("ETag", None)]),
    case(
        "9110-10.2.2 the redirect keeps the query",
        b"/docs?lang=en&x=%41",
        301,
    )
    .fields(&[("Location", Some("docs/?lang=en&x=%41"))]),
    case(
        "9110-10.2.2 the redirect encodes what a query may not hold",
        b"/docs?a\"<>{|}^`\\#%zz",
        301,
    )
    .fields(&[(
        "Location",
        Some("docs/?a%22%3C%3E%7B%7C%7D%5E%60%5C%23%25zz"),
    )]),
    case(
        "9110-10.2.2 the redirect encodes UTF-8 in the query",
        "/docs?q=\u{e9}".as_bytes(),
        301,
    )
    .fields(&[("Location", Some("docs/?q=%C3%A9"))]),
    case(
        "3986-4.2 the redirect encodes a name that could read as a scheme",
        b"/q:x",
        301,
    )
    .fields(&[("Location", Some("q%3Ax/"))]),
    case(
        "9110-10.2.2 the redirect encodes a space in the name",
        b"/a%20b",
        301,
    )
    .fields(&[("Location", Some("a%20b/"))]),
    case(
        "9110-10.2.2 a nested directory is redirected to its own name",
        b"/docs/sub",
        301,
    )
    .fields(&[("Location", Some("sub/"))]),
    case(
        "3986-5.2.2 the redirect keeps an escaped / in the last segment",
        b"/docs%2Fsub?q",
        301,
    )
    .fields(&[("Location", Some("docs%2Fsub/?q"))]),
    case(
        "3986-5.2.2 the redirect keeps other escapes as sent",
        b"/do%63s",
        301,
    )
    .fields(&[("Location", Some("do%63s/"))]),
    case(
        "9110-10.2.2 the redirect of an absolute-form target",
        b"http://h/docs?x",
        301,
    )
    .fields(&[("Location", Some("docs/?x"))]),
    case(
        "9110-8.3 the type follows the extension",
        b"/track.vtt",
        200,
    )
    .fields(&[("Content-Type", Some("text/vtt; charset=utf-8"))]),
    // Conditional requests.
    case(
        "9110-13.1.2 If-None-Match with the tag gets 304",
        b"/index.html",
        304,
    )
    .with(&[("If-None-Match", "<index.html>")])
    .fields(&[
        ("ETag", Some("<index.html>")),
        ("Cache-Control", Some("no-cache")),
        ("Content-Length", None),
        ("Content-Type", None),
    ])
    .body(b""),
    case(
        "9110-13.1.2 If-None-Match compares weakly",
        b"/index.html",
        304,
    )
    .with(&[("If-None-Match", "W/<index.html>")]),
    case(
        "9110-13.1.2 If-None-Match takes a list",
        b"/index.html",
        304,
    )
    .with(&[("If-None-Match", "\"stale\", \"a,b\" ,<index.html>")]),
    case(
        "9110-5.3 If-None-Match on two lines is one list",
        b"/index.html",
        304,
    )
    .with(&[
        ("If-None-Match", "\"stale\""),
        ("if-none-match", "<index.html>"),
    ]),
    case(
        "9110-13.1.2 If-None-Match * matches a file",
        b"/index.html",
        304,
    )
    .with(&[("If-None-Match", "*")]),
    case(
        "9110-13.1.2 If-None-Match with another tag gets 200",
        b"/index.html",
        200,
    )
    .with(&[("If-None-Match", "\"stale\", <app.js>")])
    .body(b"<!doctype html>home"),
    case(
        "9110-8.8.3 a tag without quotes does not match",
        b"/index.html",
        200,
    )
    .with(&[("If-None-Match", "<index.html-unquoted>")]),
    case(
        "9110-13.1.2 If-None-Match on a miss still gets 404",
        b"/missing",
        404,
    )
    .with(&[("If-None-Match", "*")]),
    case(
        "9110-13.1.2 HEAD with a matching If-None-Match gets 304",
        b"/index.html",
        304,
    )
    .method("HEAD")
    .with(&[("If-None-Match", "<index.html>")]),
    case(
        "9110-13.1.1 If-Match with the tag gets 200",
        b"/index.html",
        200,
    )
    .with(&[("If-Match", "\"x\", <index.html>")]),
    case(
        "9110-13.1.1 If-Match with another tag gets 412",
        b"/index.html",
        412,
    )
    .with(&[("If-Match", "\"x\"")])
    .fields(&[("Content-Type", PLAIN)]),
    case(
        "9110-13.1.1 If-Match compares strongly",
        b"/index.html",
        412,
    )
    .with(&[("If-Match", "W/<index.html>")]),
    case("9110-13.1.1 If-Match * matches a file", b"/index.html", 200).with(&[("If-Match", "*")]),
    case(
        "9110-13.1.1 If-Match on two lines is one list",
        b"/index.html",
        200,
    )
    .with(&[("If-Match", "\"x\""), ("If-Match", "<index.html>")]),
    case(
        "9110-13.2.2 a failed If-Match wins over If-None-Match",
        b"/index.html",
        412,
    )
    .with(&[("If-Match", "\"x\""), ("If-None-Match", "*")]),
    case(
        "9110-13.1.3 If-Modified-Since without a date to compare is ignored",
        b"/index.html",
        200,
    )
    .with(&[("If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT")]),
    // Ranges.
    case(
        "9110-14.1.2 a range gets 206 with Content-Range",
        b"/docs/letters.txt",
        206,
    )
    .with(&[("Range", "bytes=0-4")])
    .fields(&[
        ("Content-Range", Some("bytes 0-4/26")),
        ("Content-Length", Some("5")),
        ("Content-Type", Some("text/plain; charset=utf-8")),
        ("ETag", Some("<docs/letters.txt>")),
    ])
    .body(b"abcde"),
    case(
        "9110-14.1.2 an open range runs to the end",
        b"/docs/letters.txt",
        206,
    )
    .with(&[("Range", "bytes=20-")])
    .fields(&[("Content-Range", Some("bytes 20-25/26"))])
    .body(b"uvwxyz"),
    case(
        "9110-14.1.2 a suffix range is the last bytes",
        b"/docs/letters.txt",
        206,
    )
    .with(&[("Range", "bytes=-3")])
    .body(b"xyz"),
    case(
        "9110-14.1.2 a suffix longer than the file is all of it",
        b"/docs/letters.txt",
        206,
    )
    .with(&[("Range", "bytes=-100")])
    .fields(&[("Content-Range", Some("bytes 0-25/26"))]),
    case(
        "9110-14.1.2 a last position past the end is cut to it",
        b"/docs/letters.txt",
        206,
    )
    .with(&[("Range", "bytes=24-99999999999999999999999")])
    .body(b"yz"),
    case(
        "9110-14.1.1 the unit is case-insensitive and spaces are allowed",
        b"/docs/letters.txt",
        206,
    )
    .with(&[("Range", " Bytes= 1-1 ,")])
    .body(b"b"),
    case(
        "9110-14.1.1 a range starting past the end gets 416",
        b"/docs/letters.txt",
        416,
    )
    .with(&[("Range", "bytes=26-")])
    .fields(&[
        ("Content-Range", Some("bytes */26")),
        ("Content-Type", PLAIN),
    ]),
    case(
        "9110-14.1.1 a huge first position gets 416",
        b"/docs/letters.txt",
        416,
    )
    .with(&[("Range", "bytes=99999999999999999999999-")]),
    case(
        "9110-14.1.1 a zero suffix gets 416",
        b"/docs/letters.txt",
        416,
    )
    .with(&[("Range", "bytes=-0")]),
    case(
        "9110-14.1.1 a reversed range is invalid and ignored",
        b"/docs/letters.txt",
        200,
    )
    .with(&[("Range", "bytes=5-3")])
    .fields(&[("Content-Range", None)]),
    case(
        "9110-14.1.1 a malformed range is ignored",
        b"/docs/letters.txt",
        200,
    )
    .with(&[("Range", "bytes=a-b")]),
    case(
        "9110-14.1 an unknown unit is ignored",
        b"/docs/letters.txt",
        200,
    )
    .with(&[("Range", "lines=1-2")]),
    case(
        "9110-14.2 several ranges may get the whole body",
        b"/docs/letters.txt",
        200,
    )
    .with(&[("Range", "bytes=0-1,4-5")])
    .body(b"abcdefghijklmnopqrstuvwxyz"),
    case(
        "9110-14.2 Range on two lines is ignored",
        b"/docs/letters.txt",
        200,
    )
    .with(&[("Range", "bytes=0-1"), ("Range", "bytes=4-5")]),
    case(
        "9110-14.2 Range is ignored for HEAD",
        b"/docs/letters.txt",
        200,
    )
    .method("HEAD")
    .with(&[("Range", "bytes=0-1")])
    .fields(&[("Content-Length", Some("26"))]),
    case(
        "9110-14.1.1 an empty file is sent whole",
        b"/empty.txt",
        200,
    )
    .with(&[("Range", "bytes=0-")])
    .body(b""),
    case(
        "9110-13.1.5 If-Range with the tag gets the part",
        b"/docs/letters.txt",
        206,
    )
    .with(&[("Range", "bytes=0-0"), ("If-Range", "<docs/letters.txt>")])
    .body(b"a"),
    case(
        "9110-13.1.5 If-Range with another tag gets the whole",
        b"/docs/letters.txt",
        200,
    )
    .with(&[("Range", "bytes=0-0"), ("If-Range", "\"old\"")]),
    case(
        "9110-13.1.5 If-Range compares strongly",
        b"/docs/letters.txt",
        200,
    )
    .with(&[("Range", "bytes=0-0"), ("If-Range", "W/<docs/letters.txt>")]),
    case(
        "9110-13.1.5 If-Range with a date cannot hold",
        b"/docs/letters.txt",
        200,
    )
    .with(&[
        ("Range", "bytes=0-0"),
        ("If-Range", "Sun, 06 Nov 1994 08:49:37 GMT"),
    ]),
    case(
        "9110-13.2.2 If-None-Match comes before Range",
        b"/docs/letters.txt",
        304,
    )
    .with(&[
        ("Range", "bytes=0-0"),
        ("If-None-Match", "<docs/letters.txt>"),
    ]),
    // Precompressed siblings.
    case(
        "9110-12.5.3 no Accept-Encoding gets the file as it is",
        b"/app.js",
        200,
    )
    .fields(&[
        ("Content-Encoding", None),
        ("Vary", Some("Accept-Encoding")),
        ("ETag", Some("<app.js>")),
    ])
    .body(b"console.log('identity');"),
    case(
        "9110-12.5.3 br is preferred when both are allowed",
        b"/app.js",
        200,
    )
    .with(&[("Accept-Encoding", "gzip, deflate, br")])
    .fields(&[
        ("Content-Encoding", Some("br")),
        ("Content-Type", Some("text/javascript; charset=utf-8")),
        ("Content-Length", Some("6")),
        ("ETag", Some("<app.js.br>")),
        ("Vary", Some("Accept-Encoding")),
    ])
    .body(b"BROTLI"),
    case("9110-12.4.2 the higher weight wins", b"/app.js", 200)
        .with(&[("Accept-Encoding", "br;q=0.5, gzip;q=0.8")])
        .fields(&[("Content-Encoding", Some("gzip"))])
        .body(b"GZIP"),
    case("9110-12.4.2 q=0 refuses a coding", b"/app.js", 200)
        .with(&[("Accept-Encoding", "br;q=0, gzip")])
        .body(b"GZIP"),
    case("9110-8.4.1.3 x-gzip is gzip", b"/app.js", 200)
        .with(&[("Accept-Encoding", "x-gzip")])
        .body(b"GZIP"),
    case(
        "9110-12.5.3 * allows every coding not listed",
        b"/app.js",
        200,
    )
    .with(&[("Accept-Encoding", "*")])
    .body(b"BROTLI"),
    case(
        "9110-12.5.3 * with q=0 leaves the listed ones",
        b"/app.js",
        200,
    )
    .with(&[("Accept-Encoding", "gzip;q=0.1, *;q=0")])
    .body(b"GZIP"),
    case("9110-12.5.3 identity weighed higher wins", b"/app.js", 200)
        .with(&[("Accept-Encoding", "br;q=0.2, identity")])
        .fields(&[
            ("Content-Encoding", None),
            ("Vary", Some("Accept-Encoding")),
        ]),
    case("9110-12.5.3 identity;q=0 takes a sibling", b"/app.js", 200)
        .with(&[("Accept-Encoding", "identity;q=0, gzip;q=0.001")])
        .body(b"GZIP"),
    case(
        "9110-12.5.3 an empty Accept-Encoding is identity only",
        b"/app.js",
        200,
    )
    .with(&[("Accept-Encoding", "")])
    .body(b"console.log('identity');"),
    case(
        "9110-5.3 Accept-Encoding on two lines is one list",
        b"/app.js",
        200,
    )
    .with(&[("Accept-Encoding", "gzip;q=0.5"), ("Accept-Encoding", "br")])
    .body(b"BROTLI"),
    case(
        "9110-12.4.2 a malformed weight drops its element",
        b"/app.js",
        200,
    )
    .with(&[("Accept-Encoding", "br;q=2, gzip;q=0.50")])
    .body(b"GZIP"),
    case(
        "9110-12.4.2 weights take at most three decimals",
        b"/app.js",
        200,
    )
    .with(&[("Accept-Encoding", "br;q=0.0001")])
    .body(b"console.log('identity');"),
    case(
        "9110-12.5.3 a sibling that is missing is not offered",
        b"/only.gz.txt",
        200,
    )
    .with(&[("Accept-Encoding", "br")])
    .fields(&[
        ("Vary", Some("Accept-Encoding")),
        ("Content-Encoding", None),
    ]),
    case(
        "9110-12.5.3 a file without siblings has no Vary",
        b"/index.html",
        200,
    )
    .with(&[("Accept-Encoding", "br, gzip")])
    .fields(&[("Vary", None), ("Content-Encoding", None)]),
    case(
        "9110-13.1.2 the sibling's tag revalidates the sibling",
        b"/app.js",
        304,
    )
    .with(&[("Accept-Encoding", "br"), ("If-None-Match", "<app.js.br>")])
    .fields(&[
        ("Vary", Some("Accept-Encoding")),
        ("ETag", Some("<app.js.br>")),
    ]),
    case(
        "9110-13.1.2 the file's tag does not revalidate the sibling",
        b"/app.js",
        200,
    )
    .with(&[("Accept-Encoding", "br"), ("If-None-Match", "<app.js>")])
    .body(b"BROTLI"),
    case(
        "9110-14.1.2 a range is of the sibling's bytes",
        b"/app.js",
        206,
    )
    .with(&[("Accept-Encoding", "gzip"), ("Range", "bytes=1-2")])
    .fields(&[
        ("Content-Encoding", Some("gzip")),
        ("Content-Range", Some("bytes 1-2/4")),
    ])
    .body(b"ZI"),
    case(
        "9110-12.5.3 a sibling asked for itself is a file",
        b"/app.js.gz",
        200,
    )
    .with(&[("Accept-Encoding", "gzip")])
    .fields(&[
        ("Content-Type", Some("application/gzip")),
        ("Content-Encoding", None),
    ]),
];

/// The tag of a file, from a plain `GET` of it.
fn tag_of(responder: &Responder, path: &str) -> String {
    let target = format!("/{path}");
    let response = responder.respond("GET", target.as_bytes(), &());
    assert_eq!(response.status(), 200, "{path}");
    response.header("ETag").unwrap().to_string()
}

/// `text` with each `<path>` replaced by the tag of that file.
fn with_tags(responder: &Responder, text: &str) -> String {
    let mut out = String::new();
    let mut rest = text;
    while let Some(open) = rest.find('<') {
        let close = open + rest[open..].find('>').unwrap();
        out.push_str(&rest[..open]);
        let path = &rest[open + 1..close];
        match path.strip_suffix("-unquoted") {
            Some(path) => out.push_str(tag_of(responder, path).trim_matches('"')),
            None => out.push_str(&tag_of(responder, path)),
        }
        rest = &rest[close + 1..];
    }
    out + rest
}

/// Every header value is visible ASCII or spaces: nothing can end a line.
fn assert_clean_headers(response: &Response, name: &str) {
    for (field, value) in response.headers() {
        let value = value.to_string();
        assert!(
            value.bytes().all(|byte| (b' '..=b'~').contains(&byte)),
            "{name}: {field}: {value:?}"
        );
    }
}

#[test]
fn every_rule_in_a_table() {
    let responder = Responder::new(&TREE);
    let failures: Vec<String> = CASES
        .iter()
        .filter_map(|case| wrong_in(&responder, &responder, case))
        .collect();
    assert!(failures.is_empty(), "\n{}", failures.join("\n"));
}

/// What `responder` gets wrong answering `case`, if anything; `<path>` stands for
/// the tag that `tags` gives that file.
fn wrong_in(responder: &Responder, tags: &Responder, case: &Case) -> Option<String> {
    let headers: Vec<(String, String)> = case
        .headers
        .iter()
        .map(|&(name, value)| (name.to_owned(), with_tags(tags, value)))
        .collect();
    let response = responder.respond(case.method, case.target, headers.as_slice());
    assert_clean_headers(&response, case.name);
    let mut wrong = Vec::new();
    if response.status() != case.status {
        wrong.push(format!(
            "status {} (expected {})",
            response.status(),
            case.status
        ));
    }
    for &(field, expected) in case.fields {
        let expected = expected.map(|value| with_tags(tags, value));
        let actual = response.header(field).map(|value| value.to_string());
        if actual != expected {
            wrong.push(format!("{field}: {actual:?} (expected {expected:?})"));
        }
    }
    if let Some(body) = case.body {
        if response.body() != body {
            wrong.push(format!(
                "body {:?}",
                String::from_utf8_lossy(response.body())
            ));
        }
    }
    if let Some(length) = response.content_length() {
        if case.method == "GET" && length != response.body().len() {
            wrong.push(format!(
                "Content-Length {length} for a body of {}",
                response.body().len()
            ));
        }
    }
    (!wrong.is_empty()).then(|| format!("{}: {}", case.name, wrong.join("; ")))
}

#[test]
fn no_target_puts_a_line_break_into_a_header() {
    let responder = Responder::new(&TREE);
    let pieces: &[&[u8]] = &[
        b"/",
        b"docs",
        b"?",
        b"\r",
        b"\n",
        b"\0",
        b"%0d",
        b"%0A",
        b"%00",
        b"Set-Cookie: x",
        b"a b",
        b"\xff",
        b"%",
        b"#",
        b"http://h",
        b"/q:x",
        b"..",
    ];
    let mut state = 0x853c_49e6_748f_ea9b_u64;
    for _ in 0..20_000 {
        let mut target = Vec::new();
        for _ in 0..1 + state % 6 {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            target.extend_from_slice(pieces[(state % pieces.len() as u64) as usize]);
        }
        let response = responder.respond("GET", &target, &());
        assert_clean_headers(&response, &String::from_utf8_lossy(&target));
        if target.iter().any(|&byte| matches!(byte, b'\r' | b'\n' | 0)) {
            assert_eq!(
                response.status(),
                400,
                "{:?}",
                String::from_utf8_lossy(&target)
            );
        }
    }
}

#[test]
fn tags_tell_contents_apart_and_are_strong() {
    let responder = Responder::new(&TREE);
    let mut tags: Vec<String> = TREE
        .walk()
        .filter_map(DirEntry::as_file)
        .filter(|file| !file.path().contains(' ') && !file.path().starts_with('\u{e9}'))
        .map(|file| tag_of(&responder, file.path()))
        .collect();
    for tag in &tags {
        assert!(
            tag.len() == 18 && tag.starts_with('"') && tag.ends_with('"'),
            "{tag}"
        );
    }
    let count = tags.len();
    tags.sort();
    tags.dedup();
    assert_eq!(tags.len(), count, "one tag per content");
    assert_eq!(
        responder.files(),
        TREE.walk().filter(|entry| entry.is_file()).count()
    );
}

#[test]
fn entries_sharing_a_path_answer_with_the_first() {
    // A name holding `\` on disk gives `a/b.txt` beside the directory `a`'s own.
    static SHARED: Dir = Dir::new(
        "",
        &[
            DirEntry::Dir(Dir::new(
                "a",
                &[DirEntry::File(File::new("a/b.txt", b"in the directory"))],
            )),
            DirEntry::File(File::new("a/b.txt", b"named a\\b.txt")),
        ],
    );
    let responder = Responder::new(&SHARED);
    assert_eq!(
        responder.respond("GET", b"/a/b.txt", &()).body(),
        b"in the directory"
    );
}

/// A request's header fields, by name and value.
type Fields<'a> = &'a [(&'a str, &'a str)];

#[test]
fn answering_allocates_nothing() {
    let responder = Responder::new(&TREE);
    let tag = tag_of(&responder, "app.js.br");
    let requests: &[(&[u8], Fields)] = &[
        (b"/index.html", &[]),
        (b"/%c3%a9t%C3%A9.txt", &[]),
        (
            b"/app.js",
            &[("Accept-Encoding", "gzip, br"), ("If-None-Match", &tag)],
        ),
        (b"/docs/letters.txt", &[("Range", "bytes=2-5")]),
        (b"/docs?x=1", &[]),
        (b"/missing", &[]),
    ];
    for &(target, headers) in requests {
        let before = allocations();
        let response = responder.respond("GET", target, headers);
        let status = response.status();
        let fields = response.headers().count();
        let after = allocations();
        assert_eq!(
            after - before,
            0,
            "{:?}: {status}, {fields} fields",
            String::from_utf8_lossy(target)
        );
    }
}

#[test]
fn header_text_is_what_display_writes_and_allocates_nothing() {
    let responder = Responder::new(&TREE);
    let long_query = format!("/docs?{}", "q".repeat(300));
    let mut targets: Vec<&[u8]> = CASES.iter().map(|case| case.target).collect();
    targets.extend([&b"/docs?x=%ZZ\"<>"[..], b"/q:x", long_query.as_bytes()]);
    let range: Fields = &[("Range", "bytes=3-"), ("Accept-Encoding", "gzip")];
    for target in targets {
        let response = responder.respond("GET", target, range);
        for (field, value) in response.headers() {
            let before = allocations();
            let text = value.as_str();
            let bytes = value.as_bytes();
            let allocated = allocations() - before;
            assert_eq!(text, value.to_string(), "{field}");
            assert_eq!(bytes, text.as_bytes(), "{field}");
            // Only a `Location` longer than the inline buffer is written to the heap.
            let long = field == "Location" && text.len() > 46;
            assert_eq!(allocated, usize::from(long), "{field}: {text}");
        }
    }
}

#[test]
fn the_body_outlives_the_request() {
    let responder = Responder::new(&TREE);
    let body: &'static [u8] = {
        let target = b"/docs/letters.txt".to_vec();
        responder
            .respond("GET", &target, &[("Range", "bytes=0-2")])
            .body()
    };
    assert_eq!(body, b"abc");
    assert!(std::ptr::eq(
        body.as_ptr(),
        TREE.file("docs/letters.txt").unwrap().contents().as_ptr()
    ));
}

/// A single-page app: its page, a not-found page, hashed and plain scripts, and what
/// its tools leave beside them (`.env`, `.git/`, a draft), with a `.well-known/`.
static SPA: Dir = Dir::new(
    "",
    &[
        DirEntry::File(File::new(".env", b"SECRET=1")),
        DirEntry::File(File::new(".env.gz", b"GZSECRET")),
        DirEntry::Dir(Dir::new(
            ".git",
            &[
                DirEntry::File(File::new(".git/config", b"[core]")),
                DirEntry::File(File::new(".git/index.html", b"git index")),
            ],
        )),
        DirEntry::Dir(Dir::new(
            ".well-known",
            &[DirEntry::File(File::new(
                ".well-known/security.txt",
                b"Contact: x",
            ))],
        )),
        DirEntry::File(File::new("404.html", b"<h1>lost</h1>")),
        DirEntry::Dir(Dir::new(
            "assets",
            &[
                DirEntry::File(File::new("assets/app-3f2a9c.js", b"hashed()")),
                DirEntry::File(File::new("assets/app-3f2a9c.js.gz", b"GZ")),
                DirEntry::File(File::new("assets/app.js", b"plain()")),
            ],
        )),
        DirEntry::Dir(Dir::new(
            "docs",
            &[
                DirEntry::File(File::new("docs/.draft.html", b"draft")),
                DirEntry::File(File::new("docs/index.html", b"docs")),
            ],
        )),
        DirEntry::Dir(Dir::new("empty", &[])),
        DirEntry::File(File::new("index.html", b"<div id=app></div>")),
        DirEntry::File(File::new("index.html.gz", b"GZPAGE")),
    ],
);

/// Which options the responder of a case has.
#[derive(Clone, Copy, Debug)]
enum Options {
    /// None: as `Responder::new`.
    Plain,
    Dotfiles,
    Fallback,
    NotFound,
    Immutable,
    Mount,
    /// All four.
    All,
}

fn responder_with(options: Options) -> Responder<'static> {
    let builder = Responder::builder(&SPA);
    let builder = match options {
        Options::Plain => builder,
        Options::Dotfiles => builder.dotfiles(true),
        Options::Fallback => builder.fallback("index.html"),
        Options::NotFound => builder.not_found("/404.html"),
        Options::Immutable => builder.immutable("assets/*-[0-9a-f]*.js"),
        Options::Mount => builder.mount("/static/"),
        Options::All => builder
            .fallback("index.html")
            .not_found("404.html")
            .immutable("assets/*-[0-9a-f]*.js")
            .mount("/static"),
    };
    builder.build().unwrap()
}

const PAGE: &[u8] = b"<div id=app></div>";
/// What a browser sends when it loads a page in a tab.
const NAVIGATE: &[(&str, &str)] = &[
    ("Sec-Fetch-Dest", "document"),
    ("Sec-Fetch-Mode", "navigate"),
    ("Accept", "text/html,application/xhtml+xml,*/*;q=0.8"),
];
const LOST: &[u8] = b"<h1>lost</h1>";
const HTML: Option<&str> = Some("text/html; charset=utf-8");
const IMMUTABLE: Option<&str> = Some("public, max-age=31536000, immutable");

const OPTION_CASES: &[(Options, Case)] = &[
    // Entries whose names begin with `.`: answered as files the tree does not hold.
    (
        Options::Plain,
        case("a dotfile is not served", b"/.env", 404)
            .fields(&[("Content-Type", PLAIN), ("ETag", None), ("Vary", None)])
            .body(b"Not Found"),
    ),
    (
        Options::Plain,
        case("3986-2.1 nor with its dot escaped", b"/%2eenv", 404),
    ),
    (
        Options::Plain,
        case("nor its precompressed sibling in its place", b"/.env", 404)
            .with(&[("Accept-Encoding", "gzip")])
            .fields(&[("Content-Encoding", None)]),
    ),
    (
        Options::Plain,
        case("nor the sibling by its own name", b"/.env.gz", 404),
    ),
    (
        Options::Plain,
        case("9110-14.2 nor a range of it", b"/.env", 404).with(&[("Range", "bytes=0-2")]),
    ),
    (
        Options::Plain,
        case("9110-13.1.2 nor does If-None-Match see it", b"/.env", 404)
            .with(&[("If-None-Match", "*")]),
    ),
    (
        Options::Plain,
        case(
            "a file in a dot directory is not served",
            b"/.git/config",
            404,
        ),
    ),
    (
        Options::Plain,
        case(
            "nor with the directory's dot escaped",
            b"/%2Egit%2Fconfig",
            404,
        ),
    ),
    (
        Options::Plain,
        case("a dot directory is not redirected", b"/.git", 404).fields(&[("Location", None)]),
    ),
    (
        Options::Plain,
        case("nor answered with its index", b"/.git/", 404),
    ),
    (
        Options::Plain,
        case(
            "a dotfile below the top is not served",
            b"/docs/.draft.html",
            404,
        ),
    ),
    (
        Options::Plain,
        case(
            "8615 .well-known is served",
            b"/.well-known/security.txt",
            200,
        )
        .body(b"Contact: x"),
    ),
    (
        Options::Plain,
        case(
            "8615 .well-known redirects as a directory",
            b"/.well-known",
            301,
        )
        .fields(&[("Location", Some(".well-known/"))]),
    ),
    (
        Options::Dotfiles,
        case("the option serves a dotfile", b"/.env", 200).body(b"SECRET=1"),
    ),
    (
        Options::Dotfiles,
        case("and its sibling", b"/%2eenv", 200)
            .with(&[("Accept-Encoding", "gzip")])
            .fields(&[
                ("Content-Encoding", Some("gzip")),
                ("Vary", Some("Accept-Encoding")),
            ])
            .body(b"GZSECRET"),
    ),
    (
        Options::Dotfiles,
        case("and a dot directory's files", b"/.git/config", 200).body(b"[core]"),
    ),
    (
        Options::Dotfiles,
        case("and its index", b"/.git/", 200).body(b"git index"),
    ),
    (
        Options::Dotfiles,
        case("and a dotfile below the top", b"/docs/.draft.html", 200).body(b"draft"),
    ),
    (
        Options::NotFound,
        case("a dotfile gets the not-found page", b"/.git/config", 404).body(LOST),
    ),
    (
        Options::All,
        case(
            "a navigation to a dotfile gets the page",
            b"/static/.env",
            200,
        )
        .with(NAVIGATE)
        .body(PAGE),
    ),
    (
        Options::All,
        case(
            "a fetch of a dotfile below the prefix gets the not-found page",
            b"/static/%2egit/config",
            404,
        )
        .body(LOST),
    ),
    // The fallback of a single-page app.
    (
        Options::Fallback,
        case(
            "a navigation to a client-side route gets the page",
            b"/settings/profile",
            200,
        )
        .with(NAVIGATE)
        .fields(&[
            ("Content-Type", HTML),
            ("ETag", Some("<index.html>")),
            ("Cache-Control", Some("no-cache")),
            (
                "Vary",
                Some("Accept-Encoding, Accept, Sec-Fetch-Dest, Sec-Fetch-Mode"),
            ),
        ])
        .body(PAGE),
    ),
    (
        Options::Fallback,
        case(
            "9110-12.5.5 the page's sibling, varying on both",
            b"/settings",
            200,
        )
        .with(&[("Sec-Fetch-Dest", "document"), ("Accept-Encoding", "gzip")])
        .fields(&[
            ("Content-Encoding", Some("gzip")),
            (
                "Vary",
                Some("Accept-Encoding, Accept, Sec-Fetch-Dest, Sec-Fetch-Mode"),
            ),
        ])
        .body(b"GZPAGE"),
    ),
    (
        Options::Fallback,
        case(
            "a route with a query gets the page",
            b"/settings?tab=2",
            200,
        )
        .with(NAVIGATE)
        .body(PAGE),
    ),
    (
        Options::Fallback,
        case(
            "a dotted last segment gets the page",
            b"/users/john.doe",
            200,
        )
        .with(NAVIGATE)
        .body(PAGE),
    ),
    (
        Options::Fallback,
        case(
            "a version as the last segment gets the page",
            b"/app/v1.2",
            200,
        )
        .with(&[("Sec-Fetch-Mode", "navigate")])
        .body(PAGE),
    ),
    (
        Options::Fallback,
        case(
            "a browser without Sec-Fetch fields: Accept decides",
            b"/users/john.doe",
            200,
        )
        .with(&[("Accept", "text/html,application/xhtml+xml,*/*;q=0.8")])
        .body(PAGE),
    ),
    (
        Options::Fallback,
        case(
            "even a name like an image's gets the page",
            b"/logo.png",
            200,
        )
        .with(NAVIGATE)
        .body(PAGE),
    ),
    (
        Options::Fallback,
        case(
            "a directory without an index gets the page",
            b"/empty/",
            200,
        )
        .with(NAVIGATE)
        .body(PAGE),
    ),
    (
        Options::Fallback,
        case(
            "a file asked for as a directory gets the page",
            b"/index.html/",
            200,
        )
        .with(NAVIGATE)
        .body(PAGE),
    ),
    (
        Options::Fallback,
        case("a fetch of a missing script gets 404", b"/app.js", 404)
            .with(&[("Sec-Fetch-Dest", "script"), ("Sec-Fetch-Mode", "no-cors")])
            .fields(&[
                ("Content-Type", PLAIN),
                ("ETag", None),
                ("Vary", Some("Accept, Sec-Fetch-Dest, Sec-Fetch-Mode")),
            ]),
    ),
    (
        Options::Fallback,
        case("a missing style sheet gets 404", b"/assets/site.css", 404).with(&[
            ("Sec-Fetch-Dest", "style"),
            ("Accept", "text/css,*/*;q=0.1"),
        ]),
    ),
    (
        Options::Fallback,
        case(
            "a missing image gets 404 from an older browser",
            b"/img/logo",
            404,
        )
        .with(&[("Accept", "image/avif,image/webp,*/*")]),
    ),
    (
        Options::Fallback,
        case("a fetch() of a route gets 404", b"/api/users", 404)
            .with(&[("Sec-Fetch-Dest", "empty"), ("Accept", "text/html")]),
    ),
    (
        Options::Fallback,
        case("a request that says nothing gets 404", b"/settings", 404),
    ),
    (
        Options::Fallback,
        case(
            "9110-4.2 a parent segment is refused, not routed",
            b"/a/../settings",
            400,
        )
        .with(NAVIGATE),
    ),
    (
        Options::Fallback,
        case(
            "an encoded parent segment is refused",
            b"/a/%2e%2e/settings",
            400,
        )
        .with(NAVIGATE),
    ),
    (
        Options::Fallback,
        case("a bad escape is refused", b"/settings%zz", 400).with(NAVIGATE),
    ),
    (
        Options::Fallback,
        case(
            "a directory without its slash still redirects",
            b"/docs",
            301,
        )
        .with(NAVIGATE)
        .fields(&[("Location", Some("docs/")), ("Vary", None)]),
    ),
    (
        Options::Fallback,
        case("a directory with its index still gets it", b"/docs/", 200)
            .with(NAVIGATE)
            .fields(&[("Vary", None)])
            .body(b"docs"),
    ),
    (
        Options::Fallback,
        case(
            "9110-9.3.2 HEAD of a route matches its GET",
            b"/settings",
            200,
        )
        .method("HEAD")
        .with(NAVIGATE)
        .fields(&[
            ("Content-Length", Some("18")),
            ("ETag", Some("<index.html>")),
        ])
        .body(b""),
    ),
    (
        Options::Fallback,
        case(
            "9110-13.1.2 a route revalidates against the page's tag",
            b"/settings",
            304,
        )
        .with(&[
            ("Sec-Fetch-Dest", "document"),
            ("If-None-Match", "\"old\", <index.html>"),
        ])
        .fields(&[("ETag", Some("<index.html>")), ("Content-Length", None)])
        .body(b""),
    ),
    (
        Options::Fallback,
        case(
            "9110-14.2 a route honours a range of the page",
            b"/settings",
            206,
        )
        .with(&[("Sec-Fetch-Dest", "document"), ("Range", "bytes=1-3")])
        .fields(&[("Content-Range", Some("bytes 1-3/18"))])
        .body(b"div"),
    ),
    (
        Options::Fallback,
        case("9110-15.5.6 other methods still get 405", b"/settings", 405)
            .method("POST")
            .with(NAVIGATE),
    ),
    // The not-found page.
    (
        Options::NotFound,
        case("a miss gets the not-found page", b"/missing.png", 404)
            .fields(&[
                ("Content-Type", HTML),
                ("Content-Length", Some("13")),
                ("ETag", None),
                ("Cache-Control", None),
                ("Accept-Ranges", None),
            ])
            .body(LOST),
    ),
    (
        Options::NotFound,
        case(
            "9110-9.3.2 HEAD of a miss: the page's length, no body",
            b"/missing",
            404,
        )
        .method("HEAD")
        .fields(&[("Content-Length", Some("13")), ("Content-Type", HTML)])
        .body(b""),
    ),
    (
        Options::NotFound,
        case(
            "a file asked for as a directory gets the page",
            b"/index.html/",
            404,
        )
        .body(LOST),
    ),
    (
        Options::NotFound,
        case(
            "9110-13.1.2 If-None-Match: * does not turn a miss into 304",
            b"/missing",
            404,
        )
        .with(&[("If-None-Match", "*")])
        .body(LOST),
    ),
    (
        Options::NotFound,
        case(
            "a range of a miss is still the whole page",
            b"/missing",
            404,
        )
        .with(&[("Range", "bytes=0-1")])
        .fields(&[("Content-Range", None)])
        .body(LOST),
    ),
    (
        Options::NotFound,
        case("a refused target keeps its own text", b"/a/../b", 400)
            .fields(&[("Content-Type", PLAIN)])
            .body(b"Bad Request"),
    ),
    (
        Options::NotFound,
        case("the page is a file of its own too", b"/404.html", 200).body(LOST),
    ),
    // Cache-Control.
    (
        Options::Immutable,
        case("a hashed name is immutable", b"/assets/app-3f2a9c.js", 200)
            .fields(&[("Cache-Control", IMMUTABLE)]),
    ),
    (
        Options::Immutable,
        case("a plain name keeps no-cache", b"/assets/app.js", 200)
            .fields(&[("Cache-Control", Some("no-cache"))]),
    ),
    (
        Options::Immutable,
        case(
            "a sibling sent for a hashed name keeps its policy",
            b"/assets/app-3f2a9c.js",
            200,
        )
        .with(&[("Accept-Encoding", "gzip")])
        .fields(&[
            ("Content-Encoding", Some("gzip")),
            ("Cache-Control", IMMUTABLE),
        ])
        .body(b"GZ"),
    ),
    (
        Options::Immutable,
        case(
            "9111-4.3.4 a 304 carries the policy",
            b"/assets/app-3f2a9c.js",
            304,
        )
        .with(&[("If-None-Match", "<assets/app-3f2a9c.js>")])
        .fields(&[("Cache-Control", IMMUTABLE)]),
    ),
    (
        Options::Immutable,
        case("the pattern is of the whole path", b"/index.html", 200)
            .fields(&[("Cache-Control", Some("no-cache"))]),
    ),
    (
        Options::Immutable,
        case("a miss has no policy", b"/assets/app-0.js", 404).fields(&[("Cache-Control", None)]),
    ),
    // The mount prefix.
    (
        Options::Mount,
        case("a file below the prefix", b"/static/docs/index.html", 200).body(b"docs"),
    ),
    (
        Options::Mount,
        case("the prefix with its slash is the root", b"/static/", 200).body(PAGE),
    ),
    (
        Options::Mount,
        case(
            "9110-15.4.2 the prefix without its slash redirects",
            b"/static?v=1",
            301,
        )
        .fields(&[("Location", Some("static/?v=1"))]),
    ),
    (
        Options::Mount,
        case(
            "a directory below the prefix redirects relative",
            b"/static/docs",
            301,
        )
        .fields(&[("Location", Some("docs/"))]),
    ),
    (
        Options::Mount,
        case(
            "3986-2.1 the prefix is compared decoded",
            b"/st%61tic/index.html",
            200,
        )
        .body(PAGE),
    ),
    (
        Options::Mount,
        case(
            "9112-3.2.2 absolute-form below the prefix",
            b"http://h/static/index.html",
            200,
        ),
    ),
    (
        Options::Mount,
        case("a target outside the prefix gets 404", b"/index.html", 404),
    ),
    (
        Options::Mount,
        case(
            "a longer first segment is outside",
            b"/statics/index.html",
            404,
        ),
    ),
    (Options::Mount, case("the root is outside", b"/", 404)),
    (
        Options::Mount,
        case(
            "a parent segment cannot climb out of the prefix",
            b"/static/../index.html",
            400,
        ),
    ),
    // All at once.
    (
        Options::All,
        case(
            "a route below the prefix gets the page",
            b"/static/settings",
            200,
        )
        .with(NAVIGATE)
        .body(PAGE),
    ),
    (
        Options::All,
        case(
            "a route outside the prefix gets the not-found page",
            b"/settings",
            404,
        )
        .with(NAVIGATE)
        .fields(&[("Vary", None)])
        .body(LOST),
    ),
    (
        Options::All,
        case(
            "a missing image below the prefix gets the not-found page",
            b"/static/a.png",
            404,
        )
        .with(&[("Sec-Fetch-Dest", "image")])
        .body(LOST),
    ),
    (
        Options::All,
        case(
            "the hashed script below the prefix is immutable",
            b"/static/assets/app-3f2a9c.js",
            200,
        )
        .fields(&[("Cache-Control", IMMUTABLE)]),
    ),
    (
        Options::All,
        case(
            "9110-9.3.2 HEAD of a route below the prefix",
            b"/static/a/b",
            200,
        )
        .method("HEAD")
        .with(NAVIGATE)
        .fields(&[("Content-Length", Some("18"))])
        .body(b""),
    ),
];

#[test]
fn every_option_in_a_table() {
    let tags = Responder::new(&SPA);
    let failures: Vec<String> = OPTION_CASES
        .iter()
        .filter_map(|(options, case)| {
            wrong_in(&responder_with(*options), &tags, case)
                .map(|wrong| format!("{options:?}: {wrong}"))
        })
        .collect();
    assert!(failures.is_empty(), "\n{}", failures.join("\n"));
}

#[test]
fn without_options_a_builder_answers_as_new_does() {
    let built = Responder::builder(&TREE).build().unwrap();
    let failures: Vec<String> = CASES
        .iter()
        .filter_map(|case| wrong_in(&built, &built, case))
        .collect();
    assert!(failures.is_empty(), "\n{}", failures.join("\n"));
}

#[test]
fn serves_tells_the_targets_outside_the_prefix() {
    let mounted = responder_with(Options::Mount);
    let plain = Responder::new(&SPA);
    let targets: &[(&[u8], bool)] = &[
        (b"/static/index.html", true),
        (b"/static", true),
        (b"/static/", true),
        (b"/static/missing", true),
        (b"/static/a%zz", true),
        (b"/st%61tic/x", true),
        (b"http://h/static/x", true),
        (b"/", false),
        (b"/api/users", false),
        (b"/staticfiles", false),
    ];
    for &(target, served) in targets {
        let name = String::from_utf8_lossy(target);
        assert_eq!(mounted.serves(target), served, "{name}");
        // What it does not serve, it answers 404.
        if !served {
            assert_eq!(mounted.respond("GET", target, &()).status(), 404, "{name}");
        }
        assert!(plain.serves(target), "{name}");
    }
}

#[test]
fn options_that_cannot_be_honoured_are_errors_of_build() {
    let cases: &[(trove::respond::Builder, &str)] = &[
        (
            Responder::builder(&SPA).immutable("assets/[a-z.js"),
            "the pattern `assets/[a-z.js` is malformed: `[` at byte 7 of the pattern has no closing `]` in its component",
        ),
        (
            Responder::builder(&SPA).fallback("app.html"),
            "the fallback file `app.html` is not a file of the served directory",
        ),
        (
            Responder::builder(&SPA).fallback("docs"),
            "the fallback file `docs` is not a file of the served directory",
        ),
        (
            Responder::builder(&SPA).fallback("/.git/index.html"),
            "the fallback file `/.git/index.html` has a name segment that begins with `.`, which is not served without `dotfiles(true)`",
        ),
        (
            Responder::builder(&SPA).not_found("docs/.draft.html"),
            "the not-found file `docs/.draft.html` has a name segment that begins with `.`, which is not served without `dotfiles(true)`",
        ),
        (
            Responder::builder(&SPA).not_found("missing.html"),
            "the not-found file `missing.html` is not a file of the served directory",
        ),
        (
            Responder::builder(&SPA).mount("/a//b/"),
            "the mount prefix `/a//b/` has an empty, `.` or `..` segment",
        ),
        (
            Responder::builder(&SPA).mount("/static/../"),
            "the mount prefix `/static/../` has an empty, `.` or `..` segment",
        ),
    ];
    for (builder, message) in cases {
        let error = builder.clone().build().unwrap_err();
        assert_eq!(error.to_string(), *message);
    }
    let error = Responder::builder(&SPA).immutable("[").build().unwrap_err();
    let source = std::error::Error::source(&error).unwrap();
    assert!(source.to_string().starts_with("`[` at byte 0"), "{source}");
}

#[test]
fn answering_with_options_allocates_nothing() {
    let responder = responder_with(Options::All);
    let requests: &[(&[u8], Fields)] = &[
        (
            b"/static/settings/profile",
            &[("Range", "bytes=0-3"), ("Accept", "text/html")],
        ),
        (b"/static/users/john.doe", &[("Sec-Fetch-Dest", "document")]),
        (b"/static/missing.png", &[]),
        (b"/static/.env", &[]),
        (b"/elsewhere", &[]),
        (b"/static?x=1", &[]),
        (
            b"/static/assets/app-3f2a9c.js",
            &[("Accept-Encoding", "gzip")],
        ),
    ];
    for &(target, headers) in requests {
        let before = allocations();
        let response = responder.respond("GET", target, headers);
        let fields = response.headers().count();
        let served = responder.serves(target);
        let after = allocations();
        assert_eq!(
            after - before,
            0,
            "{:?}: {fields} fields, served {served}",
            String::from_utf8_lossy(target)
        );
    }
}
