//! One connection: its requests read, answered and written in turn.

use std::io::{self, Read};
use std::net::TcpStream;
use std::time::{Duration, Instant};

use crate::head::{is_head_request, parse_head, scan, Scan};
use crate::write::{refusal_head, response_head, send};
use crate::{Limits, RESPONDER};

/// Whether a connection is within the limit on connections.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Admission {
    /// Its requests are answered.
    Served,
    /// Its first request is answered 503, and the connection closed.
    Refused,
}

/// Answers the requests on one connection in order until the client closes it, asks
/// to close it, breaks a limit or sends a request the connection cannot go on after.
pub fn serve_connection(stream: &TcpStream, limits: &Limits, admission: Admission, log: bool) {
    // Small responses go out in one write; without this, the second of two writes
    // can wait for the client's delayed acknowledgement of the first. The write
    // timeout holds for every write on the connection.
    if stream.set_nodelay(true).is_err()
        || stream
            .set_write_timeout(Some(limits.response_time))
            .is_err()
    {
        return;
    }
    let mut input = vec![0; limits.max_head];
    let mut filled = 0;
    let mut output = Vec::new();
    let mut first = true;
    loop {
        let head_len = match read_head(stream, &mut input, &mut filled, limits, first) {
            Ok(head_len) => head_len,
            Err(Some(status)) => {
                refuse(stream, status, is_head_request(&input[..filled]), limits);
                return;
            }
            Err(None) => return,
        };
        let head = &input[..head_len];
        let request = match parse_head(head) {
            Ok(request) => request,
            Err(status) => {
                refuse(stream, status, is_head_request(head), limits);
                return;
            }
        };
        if admission == Admission::Refused {
            refuse(stream, 503, request.method == "HEAD", limits);
            return;
        }
        // The site as it is now. Live, a page's request for the next version waits
        // here, on this connection's own thread, until the site changes.
        let response = RESPONDER.respond(request.method, request.target, &request.fields);
        if log {
            let encoding = response.header("Content-Encoding");
            eprintln!(
                "{} {} {}{}{}",
                request.method,
                request.target.escape_ascii(),
                response.status(),
                if encoding.is_some() { " " } else { "" },
                encoding.as_ref().map_or("", |value| value.as_str())
            );
        }
        output.clear();
        response_head(&mut output, &response, request.keep_alive);
        let deadline = Instant::now() + limits.response_time;
        if send(stream, &output, response.body(), deadline).is_err() {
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
    let mut scanned = 0;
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
            scanned = 0;
        }
        match scan(&input[..*filled], scanned) {
            Scan::Complete(length) => return Ok(length),
            Scan::Partial(to) => scanned = to,
            Scan::Malformed => return Err(Some(400)),
        }
        if *filled == input.len() {
            // Too long: the request line, if it has not ended yet, else the fields.
            let line_ended = input.contains(&b'\n');
            return Err(Some(if line_ended { 431 } else { 414 }));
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

/// Answers with `status` and a short text (only its length, to a `HEAD`), then
/// closes the connection. The client may be gone; there is no one left to tell.
fn refuse(stream: &TcpStream, status: u16, head_request: bool, limits: &Limits) {
    let mut output = Vec::new();
    let reason = refusal_head(&mut output, status);
    let body = if head_request { "" } else { reason };
    let deadline = Instant::now() + limits.response_time;
    if send(stream, &output, body.as_bytes(), deadline).is_ok() {
        linger(stream);
    }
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
