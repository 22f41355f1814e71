//! The example site server, driven over real sockets on 127.0.0.1 with hand-written
//! requests: what only a connection shows. What each answer holds is the responder's,
//! tested in the `trove` crate; here are the request heads the server refuses,
//! keep-alive and pipelining, and the limits that keep a slow or greedy client from
//! tying it up. A test that holds to a rule of HTTP/1.1 names the clause of RFC 9112
//! or RFC 9110 it comes from.

use std::io::{ErrorKind, Read, Write};
use std::net::{SocketAddr, TcpListener, TcpStream};
use std::thread;
use std::time::{Duration, Instant};

use trove::DirEntry;
use trove_serve::{serve, Limits, RESPONDER, SITE};

/// How long any one exchange in these tests may take before it counts as a hang.
const PATIENCE: Duration = Duration::from_secs(10);

/// The body the responder gives for `target`: the file's bytes, or where the site is
/// live (as the workspace's tests build it), a page with its script.
fn answered(target: &str) -> Vec<u8> {
    RESPONDER
        .respond("GET", target.as_bytes(), &())
        .body()
        .to_vec()
}

/// A server for the example site on a free port, running until the test process ends.
fn start(limits: Limits) -> SocketAddr {
    let listener = TcpListener::bind("127.0.0.1:0").unwrap();
    let address = listener.local_addr().unwrap();
    thread::spawn(move || serve(listener, limits, false));
    address
}

#[derive(Debug)]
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

/// One connection, and what it has received but not yet read as a reply.
struct Client {
    stream: TcpStream,
    received: Vec<u8>,
}

impl Client {
    fn connect(address: SocketAddr) -> Client {
        let stream = TcpStream::connect(address).unwrap();
        stream.set_read_timeout(Some(PATIENCE)).unwrap();
        Client {
            stream,
            received: Vec::new(),
        }
    }

    fn send(&mut self, request: &[u8]) {
        self.stream.write_all(request).unwrap();
    }

    /// Reads more; false once the server has closed the connection.
    fn receive(&mut self) -> bool {
        let mut buffer = [0; 16 * 1024];
        match self.stream.read(&mut buffer) {
            Ok(0) => false,
            Ok(read) => {
                self.received.extend_from_slice(&buffer[..read]);
                true
            }
            // A server that closes with our bytes unread may reset after its reply.
            Err(error) if error.kind() == ErrorKind::ConnectionReset => false,
            Err(error) => panic!("no reply: {error}"),
        }
    }

    /// The next reply, its body as long as its `Content-Length` says (none after
    /// `HEAD`).
    fn reply(&mut self, to_head: bool) -> Reply {
        let split = loop {
            if let Some(split) = self.received.windows(4).position(|w| w == b"\r\n\r\n") {
                break split;
            }
            assert!(
                self.receive(),
                "closed before a whole head: {:?}",
                self.text()
            );
        };
        let head = std::str::from_utf8(&self.received[..split])
            .unwrap()
            .to_owned();
        let mut lines = head.split("\r\n");
        let status_line = lines.next().unwrap();
        assert!(status_line.starts_with("HTTP/1.1 "), "{status_line}");
        let headers: Vec<(String, String)> = lines
            .map(|line| {
                let (name, value) = line.split_once(": ").unwrap();
                (name.to_owned(), value.to_owned())
            })
            .collect();
        let mut reply = Reply {
            status: status_line[9..12].parse().unwrap(),
            headers,
            body: Vec::new(),
        };
        let length: usize = match reply.header("Content-Length") {
            Some(_) if to_head => 0,
            Some(length) => length.parse().unwrap(),
            None => 0,
        };
        self.received.drain(..split + 4);
        while self.received.len() < length {
            assert!(self.receive(), "closed within a body");
        }
        reply.body = self.received.drain(..length).collect();
        reply
    }

    /// Whether the server closes the connection with nothing more sent.
    fn closes(&mut self) -> bool {
        while self.received.is_empty() {
            if !self.receive() {
                return true;
            }
        }
        false
    }

    fn text(&self) -> String {
        String::from_utf8_lossy(&self.received).into_owned()
    }
}

/// One request on a connection of its own, and its reply.
fn exchange(address: SocketAddr, request: &[u8]) -> Reply {
    let mut client = Client::connect(address);
    client.send(request);
    client.reply(request.starts_with(b"HEAD "))
}

fn get(address: SocketAddr, target: &str, extra_headers: &str) -> Reply {
    let request = format!("GET {target} HTTP/1.1\r\nHost: localhost\r\n{extra_headers}\r\n");
    exchange(address, request.as_bytes())
}

#[test]
fn every_file_is_served_with_its_type_length_and_tag() {
    let address = start(Limits::DEFAULT);
    let site = SITE.snapshot().unwrap();
    for file in site.dir().walk().filter_map(DirEntry::as_file) {
        let target = format!("/{}", file.path());
        let reply = get(address, &target, "");
        let expected = answered(&target);
        assert_eq!(reply.status, 200, "{}", file.path());
        assert_eq!(reply.header("Content-Type"), Some(file.mime_type()));
        assert_eq!(
            reply.header("Content-Length"),
            Some(&*expected.len().to_string())
        );
        assert_eq!(reply.body, expected, "{}", file.path());
        // Every file's tag; none on a live page, whose bytes are its version's own.
        let tag = RESPONDER.respond("GET", target.as_bytes(), &());
        let tag = tag.header("ETag").map(|tag| tag.to_string());
        assert_eq!(reply.header("ETag").map(String::from), tag, "{target}");
        assert!(SITE.is_live() || tag.is_some(), "{target}");
        assert!(reply
            .header("Date")
            .is_some_and(|date| date.ends_with(" GMT")));
        assert_eq!(reply.header("X-Content-Type-Options"), Some("nosniff"));
    }
    let reply = get(address, "/docs?lang=en", "");
    assert_eq!(
        (reply.status, reply.header("Location")),
        (301, Some("docs/?lang=en"))
    );
}

#[test]
fn head_describes_the_body_without_sending_it() {
    let address = start(Limits::DEFAULT);
    let index = answered("/");
    let mut client = Client::connect(address);
    client.send(
        b"HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\nGET /missing HTTP/1.1\r\nHost: a\r\n\r\n",
    );
    let head = client.reply(true);
    assert_eq!(head.status, 200);
    assert_eq!(
        head.header("Content-Length"),
        Some(&*index.len().to_string())
    );
    // Had the server sent the body after all, it would be read as the next reply.
    assert_eq!(client.reply(false).status, 404);
}

/// Request heads the responder never sees: refused by the server as malformed, and
/// what it accepts that a careless reader would not.
#[test]
fn request_heads_refused_and_accepted() {
    let address = start(Limits::DEFAULT);
    let cases: &[(&str, &[u8], u16)] = &[
        (
            "LF in the query",
            b"GET /docs?a\nSet-Cookie:x=1 HTTP/1.1\r\nHost: a\r\n\r\n",
            400,
        ),
        (
            "CR in the query",
            b"GET /docs?a\rSet-Cookie:x=1 HTTP/1.1\r\nHost: a\r\n\r\n",
            400,
        ),
        (
            "NUL in the query",
            b"GET /docs?a\0b HTTP/1.1\r\nHost: a\r\n\r\n",
            400,
        ),
        (
            "LF in the path",
            b"GET /do\ncs HTTP/1.1\r\nHost: a\r\n\r\n",
            400,
        ),
        (
            "a bare LF ends a field line",
            b"GET / HTTP/1.1\r\nHost: a\nX: b\r\n\r\n",
            400,
        ),
        (
            "a bare CR in a field value",
            b"GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n",
            400,
        ),
        (
            "NUL in a field value",
            b"GET / HTTP/1.1\r\nHost: a\r\nX: \0\r\n\r\n",
            400,
        ),
        (
            "two Host lines",
            b"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",
            400,
        ),
        ("no Host in HTTP/1.1", b"GET / HTTP/1.1\r\n\r\n", 400),
        (
            "an invalid Host",
            b"GET / HTTP/1.1\r\nHost: a/b\r\n\r\n",
            400,
        ),
        (
            "a field without a colon",
            b"GET / HTTP/1.1\r\nHost a\r\n\r\n",
            400,
        ),
        (
            "space before the colon",
            b"GET / HTTP/1.1\r\nHost : a\r\n\r\n",
            400,
        ),
        (
            "a folded line",
            b"GET / HTTP/1.1\r\nHost: a\r\nX: b\r\n c\r\n\r\n",
            400,
        ),
        (
            "two spaces in the request line",
            b"GET  / HTTP/1.1\r\nHost: a\r\n\r\n",
            400,
        ),
        ("not a request line", b"hello\r\n\r\n", 400),
        (
            "a method that is not a token",
            b"G(T / HTTP/1.1\r\nHost: a\r\n\r\n",
            400,
        ),
        (
            "a malformed version",
            b"GET / HTTP/1.10\r\nHost: a\r\n\r\n",
            400,
        ),
        (
            "a non-UTF-8 Host",
            b"GET / HTTP/1.1\r\nHost: \xff\r\n\r\n",
            400,
        ),
        (
            "a malformed Content-Length",
            b"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n",
            400,
        ),
        ("HTTP/2.0", b"GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505),
        ("HTTP/0.9", b"GET / HTTP/0.9\r\n\r\n", 505),
        (
            "HTTP/1.2 is read as 1.1",
            b"GET / HTTP/1.2\r\nHost: a\r\n\r\n",
            200,
        ),
        ("HTTP/1.0 needs no Host", b"GET / HTTP/1.0\r\n\r\n", 200),
        (
            "absolute-form",
            b"GET http://elsewhere/index.html HTTP/1.1\r\nHost: a\r\n\r\n",
            200,
        ),
        (
            "empty lines before the request line",
            b"\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n",
            200,
        ),
        (
            "an IPv6 Host with a port",
            b"GET / HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n",
            200,
        ),
        ("an empty Host", b"GET / HTTP/1.1\r\nHost:\r\n\r\n", 200),
        (
            "a method the responder refuses",
            b"DELETE / HTTP/1.1\r\nHost: a\r\n\r\n",
            405,
        ),
    ];
    for &(name, request, status) in cases {
        let reply = exchange(address, request);
        assert_eq!(reply.status, status, "{name}");
        assert!(
            reply
                .headers
                .iter()
                .all(|(key, _)| !key.eq_ignore_ascii_case("set-cookie")),
            "{name}"
        );
    }
    // Lines of one list field are one list.
    let tag = get(address, "/css/site.css", "")
        .header("ETag")
        .unwrap()
        .to_owned();
    let reply = get(
        address,
        "/css/site.css",
        &format!("If-None-Match: \"stale\"\r\nIf-None-Match: {tag}\r\n"),
    );
    assert_eq!(reply.status, 304);
}

#[test]
fn one_connection_serves_requests_in_turn_and_pipelined() {
    let address = start(Limits::DEFAULT);
    let (index, css) = (answered("/"), answered("/css/site.css"));
    let (index, css) = (index.as_slice(), css.as_slice());
    let mut client = Client::connect(address);
    // In turn, each sent after the previous answer.
    for _ in 0..3 {
        client.send(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n");
        let reply = client.reply(false);
        assert_eq!((reply.status, reply.body.as_slice()), (200, index));
        assert_eq!(reply.header("Connection"), None);
    }
    // Pipelined: several in one write, answered in order; then one that asks to close.
    client.send(
        b"GET /css/site.css HTTP/1.1\r\nHost: a\r\n\r\nGET /missing HTTP/1.1\r\nHost: a\r\n\r\n\
          HEAD / HTTP/1.1\r\nHost: a\r\n\r\nGET /docs HTTP/1.1\r\nHost: a\r\n\r\n\
          GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
    );
    let replies = [
        client.reply(false),
        client.reply(false),
        client.reply(true),
        client.reply(false),
        client.reply(false),
    ];
    let statuses: Vec<u16> = replies.iter().map(|reply| reply.status).collect();
    assert_eq!(statuses, [200, 404, 200, 301, 200]);
    assert_eq!(replies[0].body, css);
    assert_eq!(replies[4].body, index);
    assert_eq!(replies[4].header("Connection"), Some("close"));
    assert!(client.closes(), "{:?}", client.text());

    // A request split across writes is one request.
    let mut client = Client::connect(address);
    client.send(b"GET /css/si");
    thread::sleep(Duration::from_millis(50));
    client.send(b"te.css HTTP/1.1\r\nHo");
    thread::sleep(Duration::from_millis(50));
    client.send(b"st: a\r\n\r\n");
    assert_eq!(client.reply(false).body, css);
}

#[test]
fn a_connection_ends_where_it_cannot_go_on() {
    let address = start(Limits::DEFAULT);
    let cases: &[(&str, &[u8])] = &[
        // A body is never read as the next request: the connection closes after it.
        ("a request with a body", b"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 28\r\n\r\nGET /missing HTTP/1.1\r\n\r\n"),
        ("a chunked request", b"GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"),
        ("HTTP/1.0", b"GET / HTTP/1.0\r\n\r\nGET / HTTP/1.0\r\n\r\n"),
        ("Connection: close among other options", b"GET / HTTP/1.1\r\nHost: a\r\nConnection: foo, Close\r\n\r\n"),
        ("a refused head", b"GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n"),
    ];
    for &(name, request) in cases {
        let mut client = Client::connect(address);
        client.send(request);
        let reply = client.reply(false);
        assert_eq!(reply.header("Connection"), Some("close"), "{name}");
        assert!(client.closes(), "{name}: more came: {:?}", client.text());
    }
    // A body of length 0 is no body.
    let mut client = Client::connect(address);
    client.send(b"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\nGET /missing HTTP/1.1\r\nHost: a\r\n\r\n");
    assert_eq!(client.reply(false).status, 200);
    assert_eq!(client.reply(false).status, 404);
}

#[test]
fn an_oversized_head_is_refused_with_431() {
    let address = start(Limits {
        max_head: 1024,
        ..Limits::DEFAULT
    });
    let mut client = Client::connect(address);
    let request = format!(
        "GET / HTTP/1.1\r\nHost: a\r\nX-Filler: {}\r\n\r\n",
        "x".repeat(4096)
    );
    // The server stops reading at its limit, so the rest of our write may be refused.
    let _ = client.stream.write_all(request.as_bytes());
    assert_eq!(client.reply(false).status, 431);

    // Just within the limit is fine, and so is the next head on the same connection.
    let filler = "x".repeat(1024 - "GET / HTTP/1.1\r\nHost: a\r\nX: \r\n\r\n".len());
    let request = format!("GET / HTTP/1.1\r\nHost: a\r\nX: {filler}\r\n\r\n");
    assert_eq!(request.len(), 1024);
    let mut client = Client::connect(address);
    for _ in 0..2 {
        client.send(request.as_bytes());
        assert_eq!(client.reply(false).status, 200);
    }
}

#[test]
fn a_client_that_stalls_or_trickles_is_cut_off() {
    let head_time = Duration::from_millis(300);
    let address = start(Limits {
        head_time,
        ..Limits::DEFAULT
    });

    let started = Instant::now();
    let mut stalled = Client::connect(address);
    stalled.send(b"GET / HTTP/1.1\r\n");
    assert_eq!(stalled.reply(false).status, 408);
    assert!(started.elapsed() >= head_time);

    // A kept-alive connection left idle is closed, unanswered, once the next head is
    // late; one that has started its next head gets 408.
    let mut idle = Client::connect(address);
    idle.send(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    assert_eq!(idle.reply(false).status, 200);
    let started = Instant::now();
    assert!(idle.closes(), "{:?}", idle.text());
    assert!(started.elapsed() >= head_time && started.elapsed() < PATIENCE);
    let mut started_next = Client::connect(address);
    started_next.send(b"GET / HTTP/1.1\r\nHost: a\r\n\r\nGET");
    assert_eq!(started_next.reply(false).status, 200);
    assert_eq!(started_next.reply(false).status, 408);

    // A byte now and then resets no per-read timer: the head as a whole is late.
    let started = Instant::now();
    let mut trickle = Client::connect(address);
    for byte in b"GET / HTTP/1.1\r\nHost: a\r\nX-Slow: ".iter().cycle() {
        if trickle.stream.write_all(&[*byte]).is_err() || started.elapsed() > PATIENCE {
            break;
        }
        thread::sleep(Duration::from_millis(20));
        let mut probe = [0; 1];
        trickle.stream.set_nonblocking(true).unwrap();
        let answered = trickle.stream.peek(&mut probe).is_ok_and(|n| n > 0);
        trickle.stream.set_nonblocking(false).unwrap();
        if answered {
            break;
        }
    }
    assert!(
        started.elapsed() < PATIENCE,
        "the server kept waiting for the trickle"
    );
    assert_eq!(trickle.reply(false).status, 408);
}

#[test]
fn connections_past_the_limit_get_503_until_one_closes() {
    let address = start(Limits {
        max_connections: 2,
        ..Limits::DEFAULT
    });
    // Two kept-alive connections hold their slots until they close.
    let mut held: Vec<Client> = (0..2).map(|_| Client::connect(address)).collect();
    for client in &mut held {
        client.send(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n");
        assert_eq!(client.reply(false).status, 200);
    }
    let reply = get(address, "/", "");
    assert_eq!(
        (reply.status, reply.header("Connection")),
        (503, Some("close"))
    );
    let mut refused_head = Client::connect(address);
    refused_head.send(b"HEAD / HTTP/1.1\r\nHost: a\r\n\r\n");
    assert_eq!(refused_head.reply(true).status, 503);
    assert!(
        refused_head.closes(),
        "a body came: {:?}",
        refused_head.text()
    );
    drop(held);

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

#[test]
fn rfc9112_section_3_a_request_line_longer_than_the_buffer_gets_414() {
    let address = start(Limits {
        max_head: 1024,
        ..Limits::DEFAULT
    });
    let long_target = format!("GET /{} HTTP/1.1\r\nHost: a\r\n\r\n", "x".repeat(2048));
    let long_field = format!(
        "GET / HTTP/1.1\r\nHost: a\r\nX: {}\r\n\r\n",
        "x".repeat(2048)
    );
    for (request, status) in [(long_target, 414), (long_field, 431)] {
        let mut client = Client::connect(address);
        // The server stops reading at its limit, so the rest of our write may be refused.
        let _ = client.stream.write_all(request.as_bytes());
        let reply = client.reply(false);
        assert_eq!(reply.status, status);
        assert_eq!(reply.header("Connection"), Some("close"));
    }
}

#[test]
fn rfc9112_section_3_2_a_host_outside_its_grammar_gets_400() {
    let address = start(Limits::DEFAULT);
    let cases = [
        ("t:abc", 400),
        ("[::1", 400),
        ("[::1]x", 400),
        ("a:1:2", 400),
        ("a%zz", 400),
        ("example.com:8080", 200),
        ("127.0.0.1", 200),
        ("[::1]", 200),
    ];
    for (host, status) in cases {
        let reply = exchange(
            address,
            format!("GET / HTTP/1.1\r\nHost: {host}\r\n\r\n").as_bytes(),
        );
        assert_eq!(reply.status, status, "Host: {host}");
    }
}

/// A body whose end the head leaves in doubt is refused, and the connection closed:
/// anything after it could be read as a request by one reader and not another.
#[test]
fn rfc9112_section_6_3_framing_in_doubt_gets_400_and_close() {
    let address = start(Limits::DEFAULT);
    let next = "GET /missing HTTP/1.1\r\nHost: a\r\n\r\n";
    let cases = [
        ("Transfer-Encoding: gzip\r\n", 400),
        ("Transfer-Encoding: chunked, gzip\r\n", 400),
        (
            "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n",
            400,
        ),
        ("Transfer-Encoding: chunked, chunked\r\n", 400),
        ("Transfer-Encoding:\r\n", 400),
        ("Content-Length: 5\r\nContent-Length: 6\r\n", 400),
        ("Content-Length: 5, 6\r\n", 400),
        ("Content-Length: 5\r\nContent-Length: 0\r\n", 400),
        // Chunked last is a body whose end can be found: answered, then closed.
        ("Transfer-Encoding: gzip, chunked\r\n", 200),
        (
            "Transfer-Encoding: gzip\r\nTransfer-Encoding: Chunked\r\n",
            200,
        ),
        // One length given more than once is that length.
        ("Content-Length: 5\r\nContent-Length: 05\r\n", 200),
        ("Content-Length: 5, 5\r\n", 200),
    ];
    for (fields, status) in cases {
        let mut client = Client::connect(address);
        client.send(format!("GET / HTTP/1.1\r\nHost: a\r\n{fields}\r\n{next}").as_bytes());
        let reply = client.reply(false);
        assert_eq!(reply.status, status, "{fields:?}");
        assert_eq!(reply.header("Connection"), Some("close"), "{fields:?}");
        assert!(
            client.closes(),
            "{fields:?}: more came: {:?}",
            client.text()
        );
    }
}

#[test]
fn rfc9110_section_9_3_2_a_refused_head_request_carries_no_body() {
    let address = start(Limits {
        max_head: 1024,
        ..Limits::DEFAULT
    });
    let long_target = format!("HEAD /{} HTTP/1.1\r\nHost: a\r\n\r\n", "x".repeat(2048));
    let cases: [(&[u8], u16); 4] = [
        (b"HEAD / HTTP/1.1\r\nHost: t:abc\r\n\r\n", 400),
        (
            b"HEAD / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n",
            400,
        ),
        (b"HEAD / HTTP/2.0\r\nHost: a\r\n\r\n", 505),
        (long_target.as_bytes(), 414),
    ];
    for (request, status) in cases {
        let mut client = Client::connect(address);
        let _ = client.stream.write_all(request);
        let reply = client.reply(true);
        assert_eq!(reply.status, status);
        assert!(reply.header("Content-Length").is_some());
        // Had the server sent a body, it would be here.
        assert!(
            client.closes(),
            "{status}: a body came: {:?}",
            client.text()
        );
    }
}

#[test]
fn rfc9112_section_2_2_a_bare_lf_is_refused_as_it_arrives() {
    // Longer than the client waits for a reply: a server that waited for the rest of
    // the head would fail the test instead of answering.
    let address = start(Limits {
        head_time: PATIENCE * 6,
        ..Limits::DEFAULT
    });
    let heads: [&[u8]; 3] = [
        b"GET / HTTP/1.1\n",
        b"GET / HTTP/1.1\r\nHost: a\n",
        b"GET / HTTP/1.1\r\nHost: a\r\nX: b\rc",
    ];
    for head in heads {
        let mut client = Client::connect(address);
        client.send(head);
        assert_eq!(client.reply(false).status, 400, "{}", head.escape_ascii());
    }
}

#[test]
fn two_hundred_and_fifty_six_connections_at_once_are_all_served() {
    let address = start(Limits::DEFAULT);
    let index = answered("/");
    let index = index.as_slice();
    let mut clients: Vec<Client> = (0..256).map(|_| Client::connect(address)).collect();
    for client in &mut clients {
        client.send(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    }
    // Each connection still open, its first answer in, then a second request on it.
    for round in 0..2 {
        for client in &mut clients {
            let reply = client.reply(false);
            assert_eq!(
                (reply.status, reply.body.as_slice()),
                (200, index),
                "round {round}"
            );
            if round == 0 {
                client.send(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n");
            }
        }
    }
}
