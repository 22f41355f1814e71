//! Request heads: where one ends in the bytes read so far, and what it asks.

use trove::respond::RequestHeaders;

use crate::host::is_valid_host;

/// How far [`scan`] got through the bytes read so far.
#[derive(Debug, PartialEq, Eq)]
pub enum Scan {
    /// A whole head of this many bytes, its blank line included.
    Complete(usize),
    /// No end yet; the bytes before this offset hold nothing wrong, and the next
    /// scan can start there.
    Partial(usize),
    /// A CR or LF outside a CRLF pair, or a NUL: a CR or LF on its own could end a
    /// line for one reader of the message and not for another, and NUL is never
    /// valid in a head. The head is refused as soon as such a byte arrives.
    Malformed,
}

/// Looks through `bytes` from `from` (where the last scan of the same head stopped)
/// for the blank line that ends a head.
pub fn scan(bytes: &[u8], from: usize) -> Scan {
    let mut at = from;
    while at < bytes.len() {
        match bytes[at] {
            0 | b'\n' => return Scan::Malformed,
            b'\r' => match bytes.get(at + 1) {
                // Its LF may come with the next read.
                None => return Scan::Partial(at),
                Some(b'\n') if at >= 2 && bytes[at - 2..at] == *b"\r\n" => {
                    return Scan::Complete(at + 2)
                }
                Some(b'\n') => at += 2,
                Some(_) => return Scan::Malformed,
            },
            _ => at += 1,
        }
    }
    Scan::Partial(at)
}

/// A request head that passed [`parse_head`].
pub struct Request<'h> {
    pub method: &'h str,
    pub target: &'h [u8],
    pub fields: Fields<'h>,
    /// Whether the connection can carry another request after this one.
    pub keep_alive: bool,
}

/// The field lines of a checked head, searched anew for each name the responder
/// asks for: a handful of scans of a short head cost less than collecting them.
pub struct Fields<'h>(&'h [u8]);

impl<'h> Fields<'h> {
    /// The field lines without their CRLF.
    fn lines(&self) -> impl Iterator<Item = &'h [u8]> {
        let bytes: &'h [u8] = self.0;
        bytes
            .split(|&byte| byte == b'\n')
            .map(|line| line.strip_suffix(b"\r").unwrap_or(line))
            .filter(|line| !line.is_empty())
    }

    fn each(&self) -> impl Iterator<Item = (&'h [u8], &'h [u8])> {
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

/// Whether `head` (bytes up to some point of a head that [`scan`] found nothing
/// wrong in) is that of a `HEAD` request, whose answer carries no body, even a
/// refusal's.
pub fn is_head_request(head: &[u8]) -> bool {
    head.starts_with(b"HEAD ")
}

/// The request in `head` (a whole head that [`scan`] found, its blank line
/// included), or the status to refuse it with.
pub fn parse_head(head: &[u8]) -> Result<Request<'_>, u16> {
    let head = &head[..head.len() - 4];
    let (request_line, fields) = match head.windows(2).position(|pair| pair == b"\r\n") {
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
    let mut framing = Framing::default();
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
            if !is_valid_host(value) {
                return Err(400);
            }
        } else if name.eq_ignore_ascii_case(b"connection") {
            close |= list(value).any(|option| option.eq_ignore_ascii_case(b"close"));
        } else if name.eq_ignore_ascii_case(b"transfer-encoding") {
            framing.transfer_encoding(value)?;
        } else if name.eq_ignore_ascii_case(b"content-length") {
            framing.content_length(value)?;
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
        keep_alive: persistent && !framing.has_body()?,
    })
}

/// What the head says of a body after it.
#[derive(Default)]
struct Framing<'h> {
    /// The last transfer coding named, once `Transfer-Encoding` came.
    last_coding: Option<&'h [u8]>,
    /// The length's digits without leading zeros, once `Content-Length` came.
    length: Option<&'h [u8]>,
}

impl<'h> Framing<'h> {
    /// Codings apply in the order named, across lines; only the last may be
    /// `chunked`, and it must be, or the body's end could not be found.
    fn transfer_encoding(&mut self, value: &'h [u8]) -> Result<(), u16> {
        for coding in list(value) {
            if self
                .last_coding
                .is_some_and(|last| last.eq_ignore_ascii_case(b"chunked"))
            {
                return Err(400);
            }
            self.last_coding = Some(coding);
        }
        // A field without a coding names none, and so not `chunked` last.
        self.last_coding.get_or_insert(b"");
        Ok(())
    }

    /// Lines and list elements that all give the same length are that one length;
    /// two different ones leave the body's end in doubt.
    fn content_length(&mut self, value: &'h [u8]) -> Result<(), u16> {
        for digits in value.split(|&byte| byte == b',').map(<[u8]>::trim_ascii) {
            if digits.is_empty() || !digits.iter().all(u8::is_ascii_digit) {
                return Err(400);
            }
            let zeros = digits.iter().take_while(|&&digit| digit == b'0').count();
            let digits = &digits[zeros..];
            match self.length {
                Some(seen) if seen != digits => return Err(400),
                _ => self.length = Some(digits),
            }
        }
        Ok(())
    }

    /// Whether a body follows, or the status to refuse a head whose body's end
    /// cannot be known.
    fn has_body(&self) -> Result<bool, u16> {
        match self.last_coding {
            Some(last) if !last.eq_ignore_ascii_case(b"chunked") => Err(400),
            Some(_) => Ok(true),
            None => Ok(self.length.is_some_and(|digits| !digits.is_empty())),
        }
    }
}

/// The non-empty elements of a comma-separated list, trimmed.
fn list(value: &[u8]) -> impl Iterator<Item = &[u8]> {
    value
        .split(|&byte| byte == b',')
        .map(<[u8]>::trim_ascii)
        .filter(|element| !element.is_empty())
}

/// Whether `byte` may be in a method or field name.
fn is_token(byte: u8) -> bool {
    byte.is_ascii_alphanumeric() || b"!#$%&'*+-.^_`|~".contains(&byte)
}

#[cfg(test)]
mod tests {
    use super::{scan, Scan};

    #[test]
    fn scan_finds_the_end_or_a_stray_line_end_as_the_bytes_arrive() {
        let cases: &[(&[u8], Scan)] = &[
            (b"GET / HTTP/1.1\r\n\r\nGET", Scan::Complete(18)),
            (b"GET / HTTP/1.1\r\nHost: a\r\n\r\n", Scan::Complete(27)),
            (b"GET / HTTP/1.1\r\nHost: a\r\n", Scan::Partial(25)),
            (b"GET / HTTP/1.1\r", Scan::Partial(14)),
            (b"GET / HTTP/1.1\r\nHost: a\r\n\r", Scan::Partial(25)),
            (b"GET / HTTP/1.1\n", Scan::Malformed),
            (b"GET / HTTP/1.1\r\nHost: a\n", Scan::Malformed),
            (b"GET / HTTP/1.1\r\r\n", Scan::Malformed),
            (b"GET /\0 HTTP/1.1\r\n", Scan::Malformed),
        ];
        for (bytes, expected) in cases {
            assert_eq!(scan(bytes, 0), *expected, "{}", bytes.escape_ascii());
        }
        // Resumed where it stopped, across a CRLF split between reads.
        let whole = b"GET / HTTP/1.1\r\n\r\n";
        let Scan::Partial(stop) = scan(&whole[..15], 0) else {
            panic!()
        };
        assert_eq!(scan(whole, stop), Scan::Complete(18));
    }
}
