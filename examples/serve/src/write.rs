//! Writing responses: their heads, and the bytes within the time for a response.

use std::io::{self, IoSlice, Write};
use std::net::TcpStream;
use std::time::{Instant, SystemTime};

use trove::respond::Answer;

use crate::date::HttpDate;

/// The head of `response` into `output`, with the `Date` and, where the connection
/// ends after it, `Connection: close`.
pub fn response_head(output: &mut Vec<u8>, response: &Answer<'_>, keep_alive: bool) {
    status_line(output, response.status(), response.reason());
    for (name, value) in response.headers() {
        let _ = write!(output, "{name}: {value}\r\n");
    }
    if !keep_alive {
        output.extend_from_slice(b"Connection: close\r\n");
    }
    output.extend_from_slice(b"\r\n");
}

/// The head of a refusal with `status`, whose body is the reason given back, into
/// `output`; the connection ends after it.
pub fn refusal_head(output: &mut Vec<u8>, status: u16) -> &'static str {
    let reason = match status {
        400 => "Bad Request",
        408 => "Request Timeout",
        414 => "URI Too Long",
        431 => "Request Header Fields Too Large",
        503 => "Service Unavailable",
        505 => "HTTP Version Not Supported",
        _ => "Error",
    };
    status_line(output, status, reason);
    let _ = write!(
        output,
        "Content-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\n\
         X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n",
        reason.len()
    );
    reason
}

fn status_line(output: &mut Vec<u8>, status: u16, reason: &str) {
    let _ = write!(
        output,
        "HTTP/1.1 {status} {reason}\r\nDate: {}\r\n",
        HttpDate(SystemTime::now())
    );
}

/// Writes `head` and then `body` to `stream`, unless `deadline` passes first. Each
/// write takes at most a piece of the body with it, so that a client that reads
/// slowly is found out at the next piece; the socket's write timeout, set once for
/// the connection, bounds how long one write can wait.
pub fn send(mut stream: &TcpStream, head: &[u8], body: &[u8], deadline: Instant) -> io::Result<()> {
    const PIECE: usize = 1024 * 1024;
    let (mut head, mut body) = (head, body);
    while !head.is_empty() || !body.is_empty() {
        if Instant::now() >= deadline {
            return Err(io::ErrorKind::TimedOut.into());
        }
        let piece = &body[..body.len().min(PIECE)];
        let written = match stream.write_vectored(&[IoSlice::new(head), IoSlice::new(piece)]) {
            Ok(0) => return Err(io::ErrorKind::WriteZero.into()),
            Ok(written) => written,
            Err(error) if error.kind() == io::ErrorKind::Interrupted => continue,
            Err(error) => return Err(error),
        };
        let from_head = written.min(head.len());
        head = &head[from_head..];
        body = &body[written - from_head..];
    }
    Ok(())
}
