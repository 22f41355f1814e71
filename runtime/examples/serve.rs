//! Serves the web site in `examples/serve-site/`, embedded when this example is
//! compiled, over HTTP/1.1 on 127.0.0.1: a small server on the standard library's
//! `TcpListener` that reads requests and writes what `trove::respond` decides.
//!
//! Run it with `cargo run -p trove --example serve -- 8080` and open
//! <http://127.0.0.1:8080/>; port 0 takes any free port, and the first line printed
//! names it. Each request is logged to standard error, unless `--quiet` comes first.
//!
//! Everything about the answer (which file, its type and tag, 304, ranges,
//! precompressed siblings, redirects, refused targets) is the responder's. This file
//! holds the transport: it reads each request head and refuses a malformed one (bare
//! CR or LF, NUL, a field line that is not `name: value`, a missing or repeated
//! `Host`, an HTTP version other than 1.x), keeps connections alive and answers
//! pipelined requests in order, and bounds what a client can hold: the head must
//! arrive within a size and a time limit, each response must be taken within another,
//! and only so many connections are served at once; past the limit a connection is
//! answered 503, and past as many again it is closed unanswered. A request that
//! carries a body is answered and its connection closed, so that no body is ever read
//! as a request.

use std::io::{self, Read, Write};
use std::net::{Ipv4Addr, TcpListener, TcpStream};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Arc, LazyLock};
use std::thread;
use std::time::{Duration, Instant, SystemTime, UNIX_EPOCH};

use trove::respond::{RequestHeaders, Responder};
use trove::Dir;

static SITE: Dir<'static> = trove::trove!("$CARGO_MANIFEST_DIR/examples/serve-site");

/// Every file's tag is computed once, when the first request comes (or `main` asks).
static RESPONDER: LazyLock<Responder<'static>> = LazyLock::new(|| Responder::new(&SITE));

/// How much a client may ask of the server.
#[derive(Clone, Copy, Debug)]
pub struct Limits {
    /// Bytes of request line and headers, the blank line included.
    pub max_head: usize,
    /// Time from accepting a connection, or from the end of the previous response on
    /// it, until the next request head is in.
    pub head_time: Duration,
    /// Time to hand one whole response to the client.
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

/// Accepts connections on `listener` for good, each served on its own thread while
/// fewer than `limits.max_connections` are open; `log` writes a line per request to
/// standard error.
pub fn serve(listener: TcpListener, limits: Limits, log: bool) -> ! {
    let open = Arc::new(AtomicUsize::new(0));
    // Refusing takes a thread too, for a moment; past both limits a connection is
    // closed at once, so a flood of connections cannot pile up threads.
    let refusing = Arc::new(AtomicUsize::new(0));
    loop {
        let stream = match listener.accept() {
            Ok((stream, _)) => stream,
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
        let spawned = thread::Builder::new().spawn(move || {
            if admitted {
                serve_connection(&stream, &limits, log);
            } else {
                // The client may be gone; there is no one left to tell.
                let _ = refuse(&stream, 503, &limits);
            }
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

/// Answers the requests on one connection in order until the client closes it, asks
/// to close it, breaks a limit or sends a request the connection cannot go on after.
fn serve_connection(stream: &TcpStream, limits: &Limits, log: bool) {
    // Small responses go out in one write; without this, the second of two writes
    // can wait for the client's delayed acknowledgement of the first.
    let _ = stream.set_nodelay(true);
    let mut input = vec![0; limits.max_head];
    let mut filled = 0;
    let mut output = Vec::new();
    let mut first = true;
    loop {
        let head_len = match read_head(stream, &mut input, &mut filled, limits, first) {
            Ok(head_len) => head_len,
            Err(Some(status)) => {
                let _ = refuse(stream, status, limits);
                return;
            }
            Err(None) => return,
        };
        let head = &input[..head_len];
        let request = match parse_head(head) {
            Ok(request) => request,
            Err(status) => {
                let _ = refuse(stream, status, limits);
                return;
            }
        };
        let response = RESPONDER.respond(request.method, request.target, &request.fields);
        if log {
            let encoding = response.header("Content-Encoding");
            eprintln!(
                "{} {} {}{}{}",
                request.method,
                request.target.escape_ascii(),
                response.status(),
                if encoding.is_some() { " " } else { "" },
                encoding.map(|value| value.to_string()).unwrap_or_default()
            );
        }
        output.clear();
        let _ = write!(
            output,
            "HTTP/1.1 {} {}\r\nDate: {}\r\n",
            response.status(),
            response.reason(),
            HttpDate(SystemTime::now())
        );
        for (name, value) in response.headers() {
            let _ = write!(output, "{name}: {value}\r\n");
        }
        if !request.keep_alive {
            output.extend_from_slice(b"Connection: close\r\n");
        }
        output.extend_from_slice(b"\r\n");
        if send(stream, &mut output, response.body(), limits.response_time).is_err() {
            return;
        }
        if !request.keep_alive {
            linger(stream);
            return;
        }
        // What follows the head is the start of the next request, when pipelined.
        input.copy_within(head_len..filled, 0);
        filled -= head_len;
        first = false;
    }
}

/// Reads until `input` holds a whole request head and gives its length, the blank
/// line included; the error is the status to refuse the connection with, or `None`
/// to close it without a word: the client closed it between requests, or let it idle
/// after one (`first` is false) past the time for a head, where an answer could be
/// taken for that of a request it is sending just then.
fn read_head(
    mut stream: &TcpStream,
    input: &mut [u8],
    filled: &mut usize,
    limits: &Limits,
    first: bool,
) -> Result<usize, Option<u16>> {
    let deadline = Instant::now() + limits.head_time;
    let mut searched = 0;
    loop {
        // Empty lines before a request line are to be ignored.
        let blank = input[..*filled]
            .chunks(2)
            .take_while(|pair| *pair == b"\r\n")
            .count()
            * 2;
        if blank > 0 {
            input.copy_within(blank..*filled, 0);
            *filled -= blank;
            searched = 0;
        }
        if let Some(end) = find(&input[searched..*filled], b"\r\n\r\n") {
            return Ok(searched + end + 4);
        }
        searched = filled.saturating_sub(3);
        if *filled == input.len() {
            return Err(Some(431));
        }
        // The time left for the whole head, not per read, so that a client that sends
        // a byte now and then still runs out of time.
        let idle = *filled == 0 && !first;
        let late = if idle { None } else { Some(408) };
        let left = deadline.saturating_duration_since(Instant::now());
        if left.is_zero() || stream.set_read_timeout(Some(left)).is_err() {
            return Err(late);
        }
        match stream.read(&mut input[*filled..]) {
            Ok(0) if *filled == 0 => return Err(None),
            Ok(0) => return Err(Some(400)),
            Ok(read) => *filled += read,
            Err(error) if error.kind() == io::ErrorKind::Interrupted => {}
            Err(_) => return Err(late),
        }
    }
}

fn find(haystack: &[u8], needle: &[u8]) -> Option<usize> {
    haystack
        .windows(needle.len())
        .position(|window| window == needle)
}

/// A request head that passed [`parse_head`].
struct Request<'h> {
    method: &'h str,
    target: &'h [u8],
    fields: Fields<'h>,
    /// Whether the connection can carry another request after this one.
    keep_alive: bool,
}

/// The field lines of a checked head, searched anew for each name the responder
/// asks for: a handful of scans of a short head cost less than collecting them.
struct Fields<'h>(&'h [u8]);

impl Fields<'_> {
    /// The field lines without their CRLF.
    fn lines(&self) -> impl Iterator<Item = &[u8]> {
        self.0
            .split(|&byte| byte == b'\n')
            .map(|line| line.strip_suffix(b"\r").unwrap_or(line))
            .filter(|line| !line.is_empty())
    }

    fn each(&self) -> impl Iterator<Item = (&[u8], &[u8])> {
        self.lines().filter_map(|line| {
            let colon = line.iter().position(|&byte| byte == b':')?;
            Some((&line[..colon], line[colon + 1..].trim_ascii()))
        })
    }
}

impl RequestHeaders for Fields<'_> {
    fn for_each_value(&self, name: &str, visit: &mut dyn FnMut(&[u8])) {
        for (known, value) in self.each() {
            if known.eq_ignore_ascii_case(name.as_bytes()) {
                visit(value);
            }
        }
    }
}

/// The request in `head` (request line and field lines, through the blank line), or
/// the status to refuse it with.
fn parse_head(head: &[u8]) -> Result<Request<'_>, u16> {
    // Lines end in CRLF: a CR or LF on its own could end a line for one reader of
    // the message and not for another. NUL is never valid in a head.
    let bare = head.iter().enumerate().any(|(at, &byte)| match byte {
        b'\r' => head.get(at + 1) != Some(&b'\n'),
        b'\n' => at == 0 || head[at - 1] != b'\r',
        0 => true,
        _ => false,
    });
    if bare {
        return Err(400);
    }
    let head = &head[..head.len() - 4];
    let (request_line, fields) = match find(head, b"\r\n") {
        Some(end) => (&head[..end], &head[end + 2..]),
        None => (head, &b""[..]),
    };
    let mut parts = request_line.split(|&byte| byte == b' ');
    let (Some(method), Some(target), Some(version), None) =
        (parts.next(), parts.next(), parts.next(), parts.next())
    else {
        return Err(400);
    };
    if method.is_empty() || !method.iter().copied().all(is_token) || target.is_empty() {
        return Err(400);
    }
    let minor = match version {
        [b'H', b'T', b'T', b'P', b'/', b'1', b'.', minor] if minor.is_ascii_digit() => *minor,
        [b'H', b'T', b'T', b'P', b'/', major, b'.', minor]
            if major.is_ascii_digit() && minor.is_ascii_digit() =>
        {
            return Err(505)
        }
        _ => return Err(400),
    };
    let fields = Fields(fields);
    let mut hosts = 0;
    let mut close = false;
    let mut has_body = false;
    for line in fields.lines() {
        let colon = line.iter().position(|&byte| byte == b':').ok_or(400_u16)?;
        let (name, value) = (&line[..colon], line[colon + 1..].trim_ascii());
        // An empty name, space before the colon or a folded line: not a field line.
        if name.is_empty() || !name.iter().copied().all(is_token) {
            return Err(400);
        }
        if !value
            .iter()
            .all(|&byte| byte == b'\t' || byte >= b' ' && byte != 0x7f)
        {
            return Err(400);
        }
        if name.eq_ignore_ascii_case(b"host") {
            hosts += 1;
            if !value.iter().copied().all(is_host_byte) {
                return Err(400);
            }
        } else if name.eq_ignore_ascii_case(b"connection") {
            close |= value
                .split(|&byte| byte == b',')
                .any(|option| option.trim_ascii().eq_ignore_ascii_case(b"close"));
        } else if name.eq_ignore_ascii_case(b"transfer-encoding") {
            has_body = true;
        } else if name.eq_ignore_ascii_case(b"content-length") {
            if value.is_empty() || !value.iter().all(u8::is_ascii_digit) {
                return Err(400);
            }
            has_body |= value.iter().any(|&digit| digit != b'0');
        }
    }
    // HTTP/1.1 requires exactly one Host; none is fine for HTTP/1.0, two never.
    if hosts > 1 || (minor > b'0' && hosts == 0) {
        return Err(400);
    }
    // Every 1.x after 1.0 is read as 1.1, whose connections stay open unless either
    // side closes them; an HTTP/1.0 connection serves one request.
    let persistent = minor > b'0' && !close;
    Ok(Request {
        // Token bytes are ASCII.
        method: std::str::from_utf8(method).map_err(|_| 400_u16)?,
        target,
        fields,
        keep_alive: persistent && !has_body,
    })
}

/// Whether `byte` may be in a method or field name.
fn is_token(byte: u8) -> bool {
    byte.is_ascii_alphanumeric() || b"!#$%&'*+-.^_`|~".contains(&byte)
}

/// Whether `byte` may be in a `Host` value: a name, an IPv4 or bracketed IPv6
/// address, and a port.
fn is_host_byte(byte: u8) -> bool {
    byte.is_ascii_alphanumeric() || b"-._~!$&'()*+,;=%:[]".contains(&byte)
}

/// Answers with `status` and a short text, then closes the connection.
fn refuse(stream: &TcpStream, status: u16, limits: &Limits) -> io::Result<()> {
    let reason = match status {
        400 => "Bad Request",
        408 => "Request Timeout",
        431 => "Request Header Fields Too Large",
        503 => "Service Unavailable",
        505 => "HTTP Version Not Supported",
        _ => "Error",
    };
    let mut output = Vec::new();
    let _ = write!(
        output,
        "HTTP/1.1 {status} {reason}\r\nDate: {}\r\nContent-Type: text/plain; charset=utf-8\r\n\
         Content-Length: {}\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n",
        HttpDate(SystemTime::now()),
        reason.len()
    );
    send(stream, &mut output, reason.as_bytes(), limits.response_time)?;
    linger(stream);
    Ok(())
}

/// Writes `head` and then `body` to `stream` within `time`: in one write when the
/// body is small, else in bounded pieces, each with the time left, so that a client
/// that reads slowly cannot keep the connection past the deadline.
fn send(mut stream: &TcpStream, head: &mut Vec<u8>, body: &[u8], time: Duration) -> io::Result<()> {
    const PIECE: usize = 16 * 1024;
    let deadline = Instant::now() + time;
    let rest = if body.len() <= PIECE {
        head.extend_from_slice(body);
        &[][..]
    } else {
        body
    };
    for piece in head.chunks(PIECE).chain(rest.chunks(PIECE)) {
        let left = deadline.saturating_duration_since(Instant::now());
        if left.is_zero() {
            return Err(io::ErrorKind::TimedOut.into());
        }
        stream.set_write_timeout(Some(left))?;
        stream.write_all(piece)?;
    }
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

/// A time in the form HTTP dates take, such as `Sun, 06 Nov 1994 08:49:37 GMT`.
struct HttpDate(SystemTime);

impl std::fmt::Display for HttpDate {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        const WEEKDAYS: [&str; 7] = ["Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"];
        const MONTHS: [&str; 12] = [
            "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
        ];
        let seconds = self
            .0
            .duration_since(UNIX_EPOCH)
            .map_or(0, |since| since.as_secs());
        let days = seconds / 86_400;
        let (year, month, day) = civil_from_days(days);
        write!(
            f,
            "{}, {day:02} {} {year} {:02}:{:02}:{:02} GMT",
            WEEKDAYS[(days % 7) as usize],
            MONTHS[month as usize - 1],
            seconds / 3600 % 24,
            seconds / 60 % 60,
            seconds % 60
        )
    }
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
    let mut args: Vec<String> = std::env::args().skip(1).collect();
    let quiet = args.first().is_some_and(|arg| arg == "--quiet");
    if quiet {
        args.remove(0);
    }
    let port = match args.as_slice() {
        [port] => port.parse::<u16>().ok(),
        _ => None,
    };
    let Some(port) = port else {
        eprintln!("usage: serve [--quiet] PORT   (0 takes any free port)");
        std::process::exit(2);
    };
    let started = Instant::now();
    let files = RESPONDER.files();
    let tagged = started.elapsed();
    let listener = match TcpListener::bind((Ipv4Addr::LOCALHOST, port)) {
        Ok(listener) => listener,
        Err(error) => {
            eprintln!("serve: cannot listen on 127.0.0.1:{port}: {error}");
            std::process::exit(1);
        }
    };
    let port = listener.local_addr().map_or(port, |address| address.port());
    println!("serving on http://127.0.0.1:{port}/");
    eprintln!("{files} files, tagged in {tagged:?}");
    serve(listener, Limits::DEFAULT, !quiet)
}
