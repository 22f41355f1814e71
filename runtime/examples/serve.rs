//! Serves the web site in `examples/serve-site/`, embedded when this example is
//! compiled, over HTTP/1.1 on 127.0.0.1.
//!
//! Run it with `cargo run -p trove --example serve -- 8080` and open
//! <http://127.0.0.1:8080/>; port 0 takes any free port, and the first line printed
//! names it.
//!
//! A directory is answered with its `index.html` (a request for it without the
//! trailing `/` is redirected to the form with one, so relative links work), every file
//! with its content type, length and an `ETag` computed once at startup, and a request
//! whose `If-None-Match` names that tag with 304. Only `GET` and `HEAD` are served.
//! A request that asks for `..` or is not well-formed percent-encoded UTF-8 gets 400.
//!
//! A client can hold the server only so long: the request head must arrive within a
//! size and a time limit, the response must be taken within another, and only so many
//! connections are served at once; past the limit a connection is answered 503, and
//! past as many again it is closed unanswered.
//! Every response closes its connection.

use std::collections::HashMap;
use std::io::{self, Read, Write};
use std::net::{Ipv4Addr, TcpListener, TcpStream};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;
use std::thread;
use std::time::{Duration, Instant, SystemTime, UNIX_EPOCH};

use trove::{Dir, DirEntry, File};

static SITE: Dir<'static> = trove::trove!("$CARGO_MANIFEST_DIR/examples/serve-site");

/// How much a client may ask of the server.
#[derive(Clone, Copy, Debug)]
pub struct Limits {
    /// Bytes of request line and headers, the blank line included.
    pub max_head: usize,
    /// Time from accepting a connection until its request head is in.
    pub head_time: Duration,
    /// Time to hand the whole response to the client.
    pub response_time: Duration,
    /// Connections served at once.
    pub max_connections: usize,
}

impl Limits {
    /// Generous for a browser, small enough that a slow or hostile client cannot tie
    /// the server up for long.
    pub const DEFAULT: Limits = Limits {
        max_head: 8 * 1024,
        head_time: Duration::from_secs(10),
        response_time: Duration::from_secs(30),
        max_connections: 64,
    };
}

/// A site to serve: the embedded tree and each file's `ETag`.
pub struct Site {
    root: &'static Dir<'static>,
    etags: HashMap<&'static str, String>,
}

impl Site {
    /// Hashes every file of `root` once, so that no request pays for it.
    pub fn new(root: &'static Dir<'static>) -> Site {
        let etags = root
            .walk()
            .filter_map(DirEntry::as_file)
            .map(|file| (file.path(), format!("\"{:016x}\"", fnv1a(file.contents()))))
            .collect();
        Site { root, etags }
    }

    /// The embedded example site.
    pub fn example() -> Site {
        Site::new(&SITE)
    }
}

/// The 64-bit FNV-1a hash: a validator for caching, not a defence against forgery.
fn fnv1a(bytes: &[u8]) -> u64 {
    bytes.iter().fold(0xcbf2_9ce4_8422_2325, |hash, &byte| {
        (hash ^ u64::from(byte)).wrapping_mul(0x0000_0100_0000_01b3)
    })
}

/// Accepts connections on `listener` for good, each served on its own thread while
/// fewer than `limits.max_connections` are open.
pub fn serve(listener: TcpListener, site: Arc<Site>, limits: Limits) -> ! {
    let open = Arc::new(AtomicUsize::new(0));
    // Refusing takes a thread too, for a moment; past both limits a connection is
    // closed at once, so a flood of connections cannot pile up threads.
    let refusing = Arc::new(AtomicUsize::new(0));
    loop {
        let (stream, _) = match listener.accept() {
            Ok(accepted) => accepted,
            // The client gave up before we took it; nothing is wrong with the listener.
            Err(error)
                if matches!(
                    error.kind(),
                    io::ErrorKind::ConnectionAborted | io::ErrorKind::Interrupted
                ) =>
            {
                continue
            }
            // Out of descriptors or memory for now: ending the server would hand a
            // flood of connections the outage it aims at, so wait and go on.
            Err(error) => {
                eprintln!("serve: cannot accept a connection: {error}");
                thread::sleep(Duration::from_millis(100));
                continue;
            }
        };
        let max = limits.max_connections;
        let (slot, admitted) = match Slot::take(&open, max) {
            Some(slot) => (slot, true),
            None => match Slot::take(&refusing, max) {
                Some(slot) => (slot, false),
                None => continue,
            },
        };
        let site = Arc::clone(&site);
        let spawned = thread::Builder::new().spawn(move || {
            let response = if admitted {
                answer(&stream, &site, &limits)
            } else {
                Response::error(503, "Service Unavailable")
            };
            // The client may be gone; there is no one left to tell.
            let _ = send(&stream, &response, limits.response_time);
            drop(slot);
        });
        if let Err(error) = spawned {
            eprintln!("serve: cannot start a thread for a connection: {error}");
        }
    }
}

/// One of the connections allowed at once, given back when dropped.
struct Slot(Arc<AtomicUsize>);

impl Slot {
    fn take(open: &Arc<AtomicUsize>, max: usize) -> Option<Slot> {
        open.fetch_update(Ordering::AcqRel, Ordering::Acquire, |n| {
            (n < max).then_some(n + 1)
        })
        .ok()
        .map(|_| Slot(Arc::clone(open)))
    }
}

impl Drop for Slot {
    fn drop(&mut self) {
        self.0.fetch_sub(1, Ordering::AcqRel);
    }
}

/// What goes back to the client.
struct Response {
    status: u16,
    reason: &'static str,
    headers: Vec<(&'static str, String)>,
    body: &'static [u8],
    /// Whether to leave the body out (`HEAD`, 304): the headers still describe it.
    omit_body: bool,
}

impl Response {
    fn error(status: u16, reason: &'static str) -> Response {
        Response {
            status,
            reason,
            headers: vec![("Content-Type", "text/plain; charset=utf-8".to_owned())],
            body: reason.as_bytes(),
            omit_body: false,
        }
    }
}

/// Reads one request from `stream` and decides the answer.
fn answer(stream: &TcpStream, site: &Site, limits: &Limits) -> Response {
    let head = match read_head(stream, limits) {
        Ok(head) => head,
        Err(response) => return response,
    };
    let request = match parse_head(&head) {
        Ok(request) => request,
        Err(response) => return response,
    };
    let mut response = route(site, &request);
    if request.method == Method::Head {
        response.omit_body = true;
    }
    // The target is the client's text; escaped, it cannot drive the terminal.
    let target = request.target.escape_debug();
    eprintln!("{} {target} {}", request.method.name(), response.status);
    response
}

/// The request line and headers, through the blank line that ends them, read within
/// `limits`; a response to send instead when the client breaks them.
fn read_head(mut stream: &TcpStream, limits: &Limits) -> Result<Vec<u8>, Response> {
    let deadline = Instant::now() + limits.head_time;
    let mut head = vec![0; limits.max_head];
    let mut filled = 0;
    loop {
        if filled == head.len() {
            return Err(Response::error(431, "Request Header Fields Too Large"));
        }
        // The time left for the whole head, not per read, so that a client that sends
        // a byte now and then still runs out of time.
        let left = deadline.saturating_duration_since(Instant::now());
        if left.is_zero() || stream.set_read_timeout(Some(left)).is_err() {
            return Err(Response::error(408, "Request Timeout"));
        }
        let read = match stream.read(&mut head[filled..]) {
            Ok(0) => return Err(Response::error(400, "Bad Request")),
            Ok(read) => read,
            Err(error) if error.kind() == io::ErrorKind::Interrupted => continue,
            Err(_) => return Err(Response::error(408, "Request Timeout")),
        };
        let searched_from = filled.saturating_sub(3);
        filled += read;
        if let Some(end) = find(&head[searched_from..filled], b"\r\n\r\n") {
            head.truncate(searched_from + end);
            return Ok(head);
        }
    }
}

fn find(haystack: &[u8], needle: &[u8]) -> Option<usize> {
    haystack
        .windows(needle.len())
        .position(|window| window == needle)
}

#[derive(Clone, Copy, PartialEq, Eq)]
enum Method {
    Get,
    Head,
}

impl Method {
    fn name(self) -> &'static str {
        match self {
            Method::Get => "GET",
            Method::Head => "HEAD",
        }
    }
}

struct Request {
    method: Method,
    /// The request target as sent, query included.
    target: String,
    if_none_match: Option<String>,
}

/// The parts of a request head that matter here, or the response that refuses it.
fn parse_head(head: &[u8]) -> Result<Request, Response> {
    let bad = || Response::error(400, "Bad Request");
    let text = std::str::from_utf8(head).map_err(|_| bad())?;
    let mut lines = text.split("\r\n");
    let mut parts = lines.next().unwrap_or("").split(' ');
    let (Some(method), Some(target), Some(version), None) =
        (parts.next(), parts.next(), parts.next(), parts.next())
    else {
        return Err(bad());
    };
    if version != "HTTP/1.1" && version != "HTTP/1.0" {
        return Err(match version.strip_prefix("HTTP/") {
            Some(_) => Response::error(505, "HTTP Version Not Supported"),
            None => bad(),
        });
    }
    let mut host = false;
    let mut if_none_match = None;
    for line in lines {
        let (name, value) = line.split_once(':').ok_or_else(bad)?;
        if name.is_empty() || name.ends_with([' ', '\t']) {
            return Err(bad());
        }
        let value = value.trim_matches([' ', '\t']);
        if name.eq_ignore_ascii_case("host") {
            host = true;
        } else if name.eq_ignore_ascii_case("if-none-match") {
            if_none_match = Some(value.to_owned());
        }
    }
    // HTTP/1.1 makes `Host` mandatory, and says to refuse a request without one.
    if version == "HTTP/1.1" && !host {
        return Err(bad());
    }
    let method = match method {
        "GET" => Method::Get,
        "HEAD" => Method::Head,
        _ => {
            let mut response = Response::error(405, "Method Not Allowed");
            response.headers.push(("Allow", "GET, HEAD".to_owned()));
            return Err(response);
        }
    };
    Ok(Request {
        method,
        target: target.to_owned(),
        if_none_match,
    })
}

/// The response for a well-formed request.
fn route(site: &Site, request: &Request) -> Response {
    let (path, query) = match request.target.split_once('?') {
        Some((path, query)) => (path, Some(query)),
        None => (request.target.as_str(), None),
    };
    let Some(relative) = path.strip_prefix('/') else {
        return Response::error(400, "Bad Request");
    };
    let Some(relative) = percent_decode(relative) else {
        return Response::error(400, "Bad Request");
    };
    if relative.split('/').any(|segment| segment == "..") {
        return Response::error(400, "Bad Request");
    }
    // A trailing `/` asks for a directory (`/` alone for the root); entries' paths
    // have none.
    let wants_dir = relative.is_empty() || relative.ends_with('/');
    let key = relative.strip_suffix('/').unwrap_or(&relative);
    let entry = match key {
        "" => Some(DirEntry::Dir(*site.root)),
        key => site.root.get(key).copied(),
    };
    let file = match entry {
        Some(DirEntry::File(file)) if !wants_dir => Some(file),
        Some(DirEntry::Dir(_)) if !wants_dir => {
            let query = query.map_or(String::new(), |query| format!("?{query}"));
            return redirect(&format!("{path}/{query}"));
        }
        Some(DirEntry::Dir(dir)) => index_of(&dir),
        Some(DirEntry::File(_)) | None => None,
    };
    match file {
        Some(file) => serve_file(site, &file, request.if_none_match.as_deref()),
        None => Response::error(404, "Not Found"),
    }
}

fn index_of(dir: &Dir<'static>) -> Option<File<'static>> {
    let index = match dir.path() {
        "" => "index.html".to_owned(),
        path => format!("{path}/index.html"),
    };
    dir.file(&index).copied()
}

fn redirect(location: &str) -> Response {
    let mut response = Response::error(301, "Moved Permanently");
    response.headers.push(("Location", location.to_owned()));
    response
}

fn serve_file(site: &Site, file: &File<'static>, if_none_match: Option<&str>) -> Response {
    let etag = site.etags.get(file.path()).cloned().unwrap_or_default();
    let cache = [
        ("ETag", etag.clone()),
        ("Cache-Control", "no-cache".to_owned()),
    ];
    if if_none_match.is_some_and(|tags| etag_listed(tags, &etag)) {
        return Response {
            status: 304,
            reason: "Not Modified",
            headers: cache.to_vec(),
            body: b"",
            omit_body: true,
        };
    }
    let mut headers = vec![("Content-Type", file.mime_type().to_owned())];
    headers.extend(cache);
    Response {
        status: 200,
        reason: "OK",
        headers,
        body: file.contents(),
        omit_body: false,
    }
}

/// Whether an `If-None-Match` value names `etag`: `*`, or a list in which one tag
/// equals it when a weak `W/` mark is set aside, as that header compares them.
fn etag_listed(tags: &str, etag: &str) -> bool {
    tags.trim() == "*"
        || tags
            .split(',')
            .map(|tag| tag.trim())
            .any(|tag| tag.strip_prefix("W/").unwrap_or(tag) == etag)
}

/// `%XX` sequences turned into their bytes; `None` when one is not two hex digits
/// or the bytes are not UTF-8, as every path of the tree is.
fn percent_decode(text: &str) -> Option<String> {
    let mut bytes = Vec::with_capacity(text.len());
    let mut rest = text.as_bytes();
    while let Some((&byte, tail)) = rest.split_first() {
        if byte == b'%' {
            let hex = tail.get(..2)?;
            let hex = std::str::from_utf8(hex).ok()?;
            // from_str_radix would take a sign; the digits alone are allowed.
            if !hex.bytes().all(|digit| digit.is_ascii_hexdigit()) {
                return None;
            }
            bytes.push(u8::from_str_radix(hex, 16).ok()?);
            rest = &tail[2..];
        } else {
            bytes.push(byte);
            rest = tail;
        }
    }
    String::from_utf8(bytes).ok()
}

/// Writes `response` to `stream` within `time`, then closes the connection.
fn send(mut stream: &TcpStream, response: &Response, time: Duration) -> io::Result<()> {
    let deadline = Instant::now() + time;
    let mut head = format!("HTTP/1.1 {} {}\r\n", response.status, response.reason);
    head.push_str(&format!("Date: {}\r\n", http_date(SystemTime::now())));
    for (name, value) in &response.headers {
        head.push_str(&format!("{name}: {value}\r\n"));
    }
    if response.status != 304 {
        head.push_str(&format!("Content-Length: {}\r\n", response.body.len()));
    }
    head.push_str("X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n");
    let body = if response.omit_body {
        b""
    } else {
        response.body
    };
    // Bounded pieces, each with the time left, so that a client that reads slowly
    // cannot keep the connection past the deadline.
    for piece in head
        .as_bytes()
        .chunks(16 * 1024)
        .chain(body.chunks(16 * 1024))
    {
        let left = deadline.saturating_duration_since(Instant::now());
        if left.is_zero() {
            return Err(io::ErrorKind::TimedOut.into());
        }
        stream.set_write_timeout(Some(left))?;
        stream.write_all(piece)?;
    }
    stream.flush()?;
    linger(stream);
    Ok(())
}

/// Ends our side of the connection and reads what the client still sends, for a
/// second at most, until it closes. Closing with request bytes unread would reset the
/// connection, and a reset can discard the response before the client has read it.
fn linger(mut stream: &TcpStream) {
    if stream.shutdown(std::net::Shutdown::Write).is_err() {
        return;
    }
    let deadline = Instant::now() + Duration::from_secs(1);
    let mut sink = [0; 4096];
    loop {
        let left = deadline.saturating_duration_since(Instant::now());
        if left.is_zero() || stream.set_read_timeout(Some(left)).is_err() {
            return;
        }
        match stream.read(&mut sink) {
            Ok(0) => return,
            Ok(_) => continue,
            Err(error) if error.kind() == io::ErrorKind::Interrupted => continue,
            Err(_) => return,
        }
    }
}

/// `time` in the form HTTP dates take, such as `Sun, 06 Nov 1994 08:49:37 GMT`.
fn http_date(time: SystemTime) -> String {
    let seconds = time
        .duration_since(UNIX_EPOCH)
        .map_or(0, |since| since.as_secs());
    let days = seconds / 86_400;
    let (year, month, day) = civil_from_days(days);
    const WEEKDAYS: [&str; 7] = ["Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"];
    const MONTHS: [&str; 12] = [
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
    ];
    format!(
        "{}, {day:02} {} {year} {:02}:{:02}:{:02} GMT",
        WEEKDAYS[(days % 7) as usize],
        MONTHS[month as usize - 1],
        seconds / 3600 % 24,
        seconds / 60 % 60,
        seconds % 60
    )
}

/// Year, month (1 to 12) and day of the month of a count of days since 1970-01-01,
/// by the proleptic Gregorian calendar (Howard Hinnant's `civil_from_days`).
fn civil_from_days(days: u64) -> (u64, u64, u64) {
    let z = days + 719_468;
    let era = z / 146_097;
    let day_of_era = z % 146_097;
    let year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36_524 - day_of_era / 146_096) / 365;
    let day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    let shifted_month = (5 * day_of_year + 2) / 153;
    let day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    let month = if shifted_month < 10 {
        shifted_month + 3
    } else {
        shifted_month - 9
    };
    let year = year_of_era + era * 400 + u64::from(month <= 2);
    (year, month, day)
}

fn main() {
    let mut args = std::env::args().skip(1);
    let port = match (args.next().map(|arg| arg.parse::<u16>()), args.next()) {
        (Some(Ok(port)), None) => port,
        _ => {
            eprintln!("usage: serve PORT   (0 takes any free port)");
            std::process::exit(2);
        }
    };
    let started = Instant::now();
    let site = Arc::new(Site::example());
    let hashed = started.elapsed();
    let listener = match TcpListener::bind((Ipv4Addr::LOCALHOST, port)) {
        Ok(listener) => listener,
        Err(error) => {
            eprintln!("serve: cannot listen on 127.0.0.1:{port}: {error}");
            std::process::exit(1);
        }
    };
    let port = listener.local_addr().map_or(port, |address| address.port());
    println!("serving on http://127.0.0.1:{port}/");
    eprintln!("{} files, tagged in {hashed:?}", site.etags.len());
    serve(listener, site, Limits::DEFAULT)
}
