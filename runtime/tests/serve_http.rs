//! The example site server (`examples/serve.rs`, compiled in here as a module), driven
//! over real sockets on 127.0.0.1 with hand-written requests: what each file is served
//! as, revalidation with `ETag`, `HEAD`, the requests it refuses and the limits that keep
//! a slow or greedy client from tying it up.
// WASI preview 1 cannot listen on a socket.
#![cfg(not(target_os = "wasi"))]

#[allow(dead_code)]
#[path = "../examples/serve.rs"]
mod site_server;

use std::io::{ErrorKind, Read, Write};
use std::net::{SocketAddr, TcpListener, TcpStream};
use std::sync::Arc;
use std::thread;
use std::time::{Duration, Instant};

use site_server::{serve, Limits, Site};
use trove::DirEntry;

static SITE: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/examples/serve-site");

/// How long any one exchange in these tests may take before it counts as a hang.
const PATIENCE: Duration = Duration::from_secs(10);

/// A server for the example site on a free port, running until the test process ends.
fn start(limits: Limits) -> SocketAddr {
    let listener = TcpListener::bind("127.0.0.1:0").unwrap();
    let address = listener.local_addr().unwrap();
    thread::spawn(move || serve(listener, Arc::new(Site::example()), limits));
    address
}

struct Reply {
    status: u16,
    headers: Vec<(String, String)>,
    body: Vec<u8>,
}

impl Reply {
    fn header(&self, name: &str) -> Option<&str> {
        self.headers
            .iter()
            .find(|(key, _)| key.eq_ignore_ascii_case(name))
            .map(|(_, value)| value.as_str())
    }
}

fn connect(address: SocketAddr) -> TcpStream {
    let stream = TcpStream::connect(address).unwrap();
    stream.set_read_timeout(Some(PATIENCE)).unwrap();
    stream
}

/// Everything the server sends until it closes the connection.
fn read_reply(mut stream: TcpStream) -> Reply {
    let mut raw = Vec::new();
    match stream.read_to_end(&mut raw) {
        Ok(_) => {}
        // A server that closes with our bytes unread may reset after its reply.
        Err(error) if error.kind() == ErrorKind::ConnectionReset && !raw.is_empty() => {}
        Err(error) => panic!("no reply: {error}"),
    }
    let split = raw
        .windows(4)
        .position(|window| window == b"\r\n\r\n")
        .expect("a complete head");
    let head = std::str::from_utf8(&raw[..split]).unwrap();
    let mut lines = head.split("\r\n");
    let status_line = lines.next().unwrap();
    assert!(status_line.starts_with("HTTP/1.1 "), "{status_line}");
    let headers = lines
        .map(|line| {
            let (name, value) = line.split_once(": ").unwrap();
            (name.to_owned(), value.to_owned())
        })
        .collect();
    Reply {
        status: status_line[9..12].parse().unwrap(),
        headers,
        body: raw[split + 4..].to_vec(),
    }
}

fn exchange(address: SocketAddr, request: &[u8]) -> Reply {
    let mut stream = connect(address);
    stream.write_all(request).unwrap();
    read_reply(stream)
}

fn get(address: SocketAddr, target: &str, extra_headers: &str) -> Reply {
    let request = format!("GET {target} HTTP/1.1\r\nHost: localhost\r\n{extra_headers}\r\n");
    exchange(address, request.as_bytes())
}

#[test]
fn every_file_is_served_with_its_type_length_and_tag() {
    let address = start(Limits::DEFAULT);
    let mut tags = Vec::new();
    for file in SITE.walk().filter_map(DirEntry::as_file) {
        let reply = get(address, &format!("/{}", file.path()), "");
        assert_eq!(reply.status, 200, "{}", file.path());
        assert_eq!(reply.header("Content-Type"), Some(file.mime_type()));
        assert_eq!(
            reply.header("Content-Length"),
            Some(&*file.contents().len().to_string())
        );
        assert_eq!(reply.body, file.contents(), "{}", file.path());
        let tag = reply.header("ETag").expect("an ETag").to_owned();
        assert!(
            tag.len() > 2 && tag.starts_with('"') && tag.ends_with('"'),
            "{tag}"
        );
        tags.push(tag);
    }
    tags.sort();
    tags.dedup();
    assert_eq!(
        tags.len(),
        SITE.walk().filter(|e| e.is_file()).count(),
        "one tag per content"
    );

    let types = [
        ("/css/site.css", "text/css; charset=utf-8"),
        ("/js/app.js", "text/javascript; charset=utf-8"),
        ("/img/logo.png", "image/png"),
        ("/fonts/mark.ttf", "font/ttf"),
    ];
    for (target, mime) in types {
        assert_eq!(
            get(address, target, "").header("Content-Type"),
            Some(mime),
            "{target}"
        );
    }
}

#[test]
fn directories_answer_with_their_index() {
    let address = start(Limits::DEFAULT);
    let index = |path| SITE.file(path).unwrap().contents();
    for (target, body) in [
        ("/", index("index.html")),
        ("/docs/", index("docs/index.html")),
    ] {
        let reply = get(address, target, "");
        assert_eq!(
            (reply.status, reply.body.as_slice()),
            (200, body),
            "{target}"
        );
        assert_eq!(
            reply.header("Content-Type"),
            Some("text/html; charset=utf-8")
        );
    }
    // Without the trailing `/`, relative links in the index would resolve one level up.
    for (target, location) in [("/docs", "/docs/"), ("/docs?lang=en", "/docs/?lang=en")] {
        let reply = get(address, target, "");
        assert_eq!(
            (reply.status, reply.header("Location")),
            (301, Some(location))
        );
    }
    // A directory without an index.
    assert_eq!(get(address, "/css/", "").status, 404);
}

#[test]
fn a_known_tag_revalidates_to_304() {
    let address = start(Limits::DEFAULT);
    let tag = get(address, "/css/site.css", "")
        .header("ETag")
        .unwrap()
        .to_owned();
    let other = get(address, "/js/app.js", "")
        .header("ETag")
        .unwrap()
        .to_owned();
    let cases = [
        (tag.clone(), 304),
        (format!("W/{tag}"), 304),
        (format!("\"stale\", {tag}"), 304),
        ("*".to_owned(), 304),
        ("\"stale\"".to_owned(), 200),
        (other, 200),
    ];
    for (if_none_match, status) in cases {
        let reply = get(
            address,
            "/css/site.css",
            &format!("If-None-Match: {if_none_match}\r\n"),
        );
        assert_eq!(reply.status, status, "If-None-Match: {if_none_match}");
        assert_eq!(reply.header("ETag"), Some(tag.as_str()));
        if status == 304 {
            assert!(reply.body.is_empty());
            assert_eq!(reply.header("Content-Length"), None);
        }
    }
}

#[test]
fn head_describes_the_body_without_sending_it() {
    let address = start(Limits::DEFAULT);
    let index = SITE.file("index.html").unwrap();
    let reply = exchange(address, b"HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    assert_eq!(reply.status, 200);
    assert_eq!(
        reply.header("Content-Length"),
        Some(&*index.contents().len().to_string())
    );
    assert_eq!(
        reply.header("Content-Type"),
        Some("text/html; charset=utf-8")
    );
    assert!(reply.body.is_empty());

    let missing = exchange(
        address,
        b"HEAD /missing HTTP/1.1\r\nHost: localhost\r\n\r\n",
    );
    assert_eq!(missing.status, 404);
    assert!(missing.body.is_empty());
}

#[test]
fn refused_and_missing_targets() {
    let address = start(Limits::DEFAULT);
    let cases: &[(&[u8], u16)] = &[
        (b"GET /missing.html HTTP/1.1\r\nHost: a\r\n\r\n", 404),
        (b"GET /index.html/ HTTP/1.1\r\nHost: a\r\n\r\n", 404),
        (b"GET //index.html HTTP/1.1\r\nHost: a\r\n\r\n", 404),
        // Percent-encoding is decoded, and what it decodes to is checked.
        (b"GET /css/site%2Ecss HTTP/1.1\r\nHost: a\r\n\r\n", 200),
        (b"GET /../Cargo.toml HTTP/1.1\r\nHost: a\r\n\r\n", 400),
        (b"GET /css/.. HTTP/1.1\r\nHost: a\r\n\r\n", 400),
        (
            b"GET /css/%2e%2E/index.html HTTP/1.1\r\nHost: a\r\n\r\n",
            400,
        ),
        (b"GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n", 400),
        (b"GET /%4 HTTP/1.1\r\nHost: a\r\n\r\n", 400),
        (b"GET /%+4 HTTP/1.1\r\nHost: a\r\n\r\n", 400),
        (b"GET /%ff HTTP/1.1\r\nHost: a\r\n\r\n", 400),
        // Malformed heads.
        (b"GET index.html HTTP/1.1\r\nHost: a\r\n\r\n", 400),
        (b"GET / HTTP/1.1\r\n\r\n", 400),
        (b"GET / HTTP/1.1\r\nHost a\r\n\r\n", 400),
        (b"GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400),
        (b"hello\r\n\r\n", 400),
        (b"GET / HTTP/1.1\r\nHost: \xff\r\n\r\n", 400),
        (b"GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505),
        // HTTP/1.0 needs no Host.
        (b"GET / HTTP/1.0\r\n\r\n", 200),
        (
            b"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nhi",
            405,
        ),
    ];
    for &(request, status) in cases {
        let reply = exchange(address, request);
        assert_eq!(
            reply.status,
            status,
            "{:?}",
            String::from_utf8_lossy(request)
        );
    }
    let post = exchange(address, b"DELETE / HTTP/1.1\r\nHost: a\r\n\r\n");
    assert_eq!(post.header("Allow"), Some("GET, HEAD"));
}

#[test]
fn an_oversized_head_is_refused_with_431() {
    let address = start(Limits {
        max_head: 1024,
        ..Limits::DEFAULT
    });
    let mut stream = connect(address);
    let request = format!(
        "GET / HTTP/1.1\r\nHost: a\r\nX-Filler: {}\r\n\r\n",
        "x".repeat(4096)
    );
    // The server stops reading at its limit, so the rest of our write may be refused.
    let _ = stream.write_all(request.as_bytes());
    assert_eq!(read_reply(stream).status, 431);

    // Just within the limit is fine.
    let filler = "x".repeat(1024 - "GET / HTTP/1.1\r\nHost: a\r\nX: \r\n\r\n".len());
    let request = format!("GET / HTTP/1.1\r\nHost: a\r\nX: {filler}\r\n\r\n");
    assert_eq!(request.len(), 1024);
    assert_eq!(exchange(address, request.as_bytes()).status, 200);
}

#[test]
fn a_client_that_stalls_or_trickles_is_cut_off() {
    let head_time = Duration::from_millis(300);
    let address = start(Limits {
        head_time,
        ..Limits::DEFAULT
    });

    let started = Instant::now();
    let mut stalled = connect(address);
    stalled.write_all(b"GET / HTTP/1.1\r\n").unwrap();
    assert_eq!(read_reply(stalled).status, 408);
    assert!(started.elapsed() >= head_time);

    // A byte now and then resets no per-read timer: the head as a whole is late.
    let started = Instant::now();
    let mut trickle = connect(address);
    for byte in b"GET / HTTP/1.1\r\nHost: a\r\nX-Slow: ".iter().cycle() {
        if trickle.write_all(&[*byte]).is_err() || started.elapsed() > PATIENCE {
            break;
        }
        thread::sleep(Duration::from_millis(20));
        let mut probe = [0; 1];
        trickle.set_nonblocking(true).unwrap();
        let answered = trickle.peek(&mut probe).is_ok_and(|n| n > 0);
        trickle.set_nonblocking(false).unwrap();
        if answered {
            break;
        }
    }
    assert!(
        started.elapsed() < PATIENCE,
        "the server kept waiting for the trickle"
    );
    assert_eq!(read_reply(trickle).status, 408);
}

#[test]
fn connections_past_the_limit_get_503_until_one_closes() {
    let address = start(Limits {
        max_connections: 2,
        ..Limits::DEFAULT
    });
    let idle: Vec<TcpStream> = (0..2).map(|_| connect(address)).collect();
    // Both idle connections hold their slot until they close.
    let reply = get(address, "/", "");
    assert_eq!(reply.status, 503);
    drop(idle);

    // The slots come back once the server has seen the closes.
    let started = Instant::now();
    loop {
        let status = get(address, "/", "").status;
        if status == 200 {
            break;
        }
        assert_eq!(status, 503);
        assert!(started.elapsed() < PATIENCE, "the slots never came back");
        thread::sleep(Duration::from_millis(20));
    }
}
