//! The request target: its form, the path it names and the query it carries.
//!
//! The path is kept percent-encoded, as it arrived; [`check_path`] reads the decoded
//! bytes once to refuse what no tree path can be asked for, and lookups compare the
//! decoded bytes as they go ([`Decoded`]), so no buffer is needed for them.

/// A target split into the encoded path below the leading `/` and the query after `?`.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) struct Target<'r> {
    pub(crate) path: &'r [u8],
    pub(crate) query: Option<&'r [u8]>,
}

/// The path and query of an origin-form (`/a/b?q`) or absolute-form
/// (`http://host/a/b?q`) target, or `None` for any other form and for a target that
/// holds a control byte or a space anywhere.
pub(crate) fn split_target(target: &[u8]) -> Option<Target<'_>> {
    if target.iter().any(|&byte| byte <= b' ' || byte == 0x7f) {
        return None;
    }
    let (path, query) = match target.iter().position(|&byte| byte == b'?') {
        Some(mark) => (&target[..mark], Some(&target[mark + 1..])),
        None => (target, None),
    };
    let path = match path.split_first() {
        Some((b'/', below)) => below,
        _ => below_authority(path)?,
    };
    Some(Target { path, query })
}

/// The path below the leading `/` of an `http` or `https` URI without its query: empty
/// when the URI has no path, which stands for `/`.
fn below_authority(uri: &[u8]) -> Option<&[u8]> {
    let colon = uri.iter().position(|&byte| byte == b':')?;
    let scheme = &uri[..colon];
    if !scheme.eq_ignore_ascii_case(b"http") && !scheme.eq_ignore_ascii_case(b"https") {
        return None;
    }
    let authority_and_path = uri[colon + 1..].strip_prefix(b"//")?;
    let path = match authority_and_path.iter().position(|&byte| byte == b'/') {
        Some(slash) => &authority_and_path[slash + 1..],
        None => b"",
    };
    Some(path)
}

/// What the decoded form of a valid path is like.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) struct PathShape {
    /// Whether the encoded path holds `%`, so that comparing it needs decoding.
    pub(crate) encoded: bool,
    /// Whether the decoded path ends in `/`, asking for a directory.
    pub(crate) trailing_slash: bool,
}

/// The shape of `path`, or `None` when a `%` is not followed by two hex digits, the
/// decoded bytes are not UTF-8 (as every path of a tree is) or a decoded segment is
/// `..`.
pub(crate) fn check_path(path: &[u8]) -> Option<PathShape> {
    let mut utf8 = Utf8::default();
    let mut segment = Segment::default();
    let mut last = None;
    for byte in Decoded::checked(path) {
        let byte = byte?;
        utf8.push(byte)?;
        if byte == b'/' {
            segment.end()?;
        } else {
            segment.push(byte);
        }
        last = Some(byte);
    }
    utf8.end()?;
    segment.end()?;
    Some(PathShape {
        encoded: path.contains(&b'%'),
        trailing_slash: last == Some(b'/'),
    })
}

/// The bytes of a percent-encoded text, decoded as they are read.
#[derive(Clone)]
pub(crate) struct Decoded<'r> {
    rest: &'r [u8],
}

impl<'r> Decoded<'r> {
    /// Decodes `encoded`, yielding `None` where an escape is malformed.
    pub(crate) fn checked(encoded: &'r [u8]) -> Decoded<'r> {
        Decoded { rest: encoded }
    }

    /// What is left to decode.
    pub(crate) fn rest(&self) -> &'r [u8] {
        self.rest
    }

    /// The decoded bytes of a text that [`check_path`] accepted.
    pub(crate) fn valid(encoded: &'r [u8]) -> impl Iterator<Item = u8> + Clone + 'r {
        Decoded::checked(encoded).map_while(|byte| byte)
    }
}

impl Iterator for Decoded<'_> {
    type Item = Option<u8>;

    fn next(&mut self) -> Option<Option<u8>> {
        let (&byte, tail) = self.rest.split_first()?;
        if byte != b'%' {
            self.rest = tail;
            return Some(Some(byte));
        }
        let decoded = match tail {
            [high, low, ..] => hex_value(*high).zip(hex_value(*low)),
            _ => None,
        };
        self.rest = tail.get(2..).unwrap_or_default();
        Some(decoded.map(|(high, low)| high << 4 | low))
    }
}

fn hex_value(digit: u8) -> Option<u8> {
    match digit {
        b'0'..=b'9' => Some(digit - b'0'),
        b'a'..=b'f' => Some(digit - b'a' + 10),
        b'A'..=b'F' => Some(digit - b'A' + 10),
        _ => None,
    }
}

/// Whether the segment read so far is `..`.
#[derive(Default)]
struct Segment {
    len: usize,
    dots: usize,
}

impl Segment {
    fn push(&mut self, byte: u8) {
        self.len += 1;
        self.dots += usize::from(byte == b'.');
    }

    /// Ends the segment; `None` if it was `..`.
    fn end(&mut self) -> Option<()> {
        let parent = self.len == 2 && self.dots == 2;
        *self = Segment::default();
        (!parent).then_some(())
    }
}

/// A UTF-8 check over bytes that arrive one at a time.
#[derive(Default)]
struct Utf8 {
    /// Continuation bytes still expected.
    pending: u8,
    /// The range the next continuation byte must fall in; it is narrower than
    /// 0x80..=0xbf only right after some lead bytes, which rules out overlong forms,
    /// surrogates and values past U+10FFFF.
    low: u8,
    high: u8,
}

impl Utf8 {
    fn push(&mut self, byte: u8) -> Option<()> {
        if self.pending > 0 {
            if !(self.low..=self.high).contains(&byte) {
                return None;
            }
            self.pending -= 1;
            (self.low, self.high) = (0x80, 0xbf);
            return Some(());
        }
        let (pending, low, high) = match byte {
            0x00..=0x7f => return Some(()),
            0xc2..=0xdf => (1, 0x80, 0xbf),
            0xe0 => (2, 0xa0, 0xbf),
            0xed => (2, 0x80, 0x9f),
            0xe1..=0xef => (2, 0x80, 0xbf),
            0xf0 => (3, 0x90, 0xbf),
            0xf1..=0xf3 => (3, 0x80, 0xbf),
            0xf4 => (3, 0x80, 0x8f),
            _ => return None,
        };
        (self.pending, self.low, self.high) = (pending, low, high);
        Some(())
    }

    fn end(&self) -> Option<()> {
        (self.pending == 0).then_some(())
    }
}

#[cfg(test)]
mod tests {
    use super::{check_path, Utf8};

    #[test]
    fn the_utf8_check_agrees_with_the_standard_library() {
        // The bytes where the rules for lead and continuation bytes change.
        const EDGES: [u8; 16] = [
            0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc1, 0xc2, 0xe0, 0xed, 0xef, 0xf0,
            0xf4, 0xf5,
        ];
        let mut state = 0x2545_f491_4f6c_dd1d_u64;
        let mut valid = 0;
        for _ in 0..200_000 {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            let len = (state % 5) as usize;
            let bytes: Vec<u8> = (0..len)
                .map(|at| EDGES[(state >> (8 + 4 * at)) as usize % EDGES.len()])
                .collect();
            let mut utf8 = Utf8::default();
            let ours = bytes
                .iter()
                .try_for_each(|&b| utf8.push(b))
                .and_then(|()| utf8.end());
            let expected = core::str::from_utf8(&bytes).is_ok();
            assert_eq!(ours.is_some(), expected, "{bytes:x?}");
            valid += usize::from(expected);
        }
        assert!(
            (10_000..190_000).contains(&valid),
            "{valid} of 200,000 valid"
        );
    }

    #[test]
    fn parent_segments_are_found_after_decoding() {
        for path in [&b".."[..], b"a/..", b"../a", b"a/%2e%2E/b", b"a%2F..%2Fb"] {
            assert_eq!(check_path(path), None, "{path:?}");
        }
        for path in [&b"..."[..], b".a", b"a..", b"a/./b", b"%2e"] {
            assert!(check_path(path).is_some(), "{path:?}");
        }
    }
}
