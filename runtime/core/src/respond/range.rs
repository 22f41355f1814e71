//! The `Range` field: which bytes of the representation a `GET` asks for.
//!
//! Only `bytes` ranges are understood, and only one range is answered with a part: a
//! request for several gets the whole body, which a server may always send instead.

use core::fmt::{self, Display};

/// What to do with a `Range` value for a representation of `len` bytes.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum RangeAnswer {
    /// Send the whole representation: no range asked for, an invalid or unknown one,
    /// or several.
    Whole,
    /// Send bytes `first..=last`.
    Part { first: usize, last: usize },
    /// No byte of the representation is in the range: 416.
    Unsatisfiable,
}

/// The answer to the `Range` value `value` for a representation of `len` bytes.
pub(crate) fn answer_range(value: &[u8], len: usize) -> RangeAnswer {
    let Some(set) = strip_unit(value) else {
        return RangeAnswer::Whole;
    };
    let mut specs = set
        .split(|&byte| byte == b',')
        .map(super::conditional::trim_spaces)
        .filter(|spec| !spec.is_empty());
    let (Some(spec), None) = (specs.next(), specs.next()) else {
        return RangeAnswer::Whole;
    };
    let Some((first, last)) = parse_spec(spec) else {
        return RangeAnswer::Whole;
    };
    // An empty representation has no byte to send; its whole is as good as any part.
    if len == 0 {
        return RangeAnswer::Whole;
    }
    match (first, last) {
        (Some(first), _) if first >= len => RangeAnswer::Unsatisfiable,
        (Some(first), last) => RangeAnswer::Part {
            first,
            last: last.map_or(len - 1, |last| last.min(len - 1)),
        },
        (None, Some(0)) => RangeAnswer::Unsatisfiable,
        (None, Some(suffix)) => RangeAnswer::Part {
            first: len - suffix.min(len),
            last: len - 1,
        },
        (None, None) => RangeAnswer::Whole,
    }
}

/// The range set after `bytes=`, the unit's name compared without regard to case.
fn strip_unit(value: &[u8]) -> Option<&[u8]> {
    let value = super::conditional::trim_spaces(value);
    let (unit, set) = value.split_at_checked(6)?;
    unit.eq_ignore_ascii_case(b"bytes=").then_some(set)
}

/// `first-last`, `first-` or `-suffix` as its two numbers (a suffix as the second,
/// with no first), or `None` when malformed or `last` is below `first`. Numbers too
/// large for `usize` stand for `usize::MAX`: past the end of any representation.
fn parse_spec(spec: &[u8]) -> Option<(Option<usize>, Option<usize>)> {
    let dash = spec.iter().position(|&byte| byte == b'-')?;
    let first = number(&spec[..dash])?;
    let last = number(&spec[dash + 1..])?;
    match (first, last) {
        (None, None) => None,
        (Some(first), Some(last)) if last < first => None,
        bounds => Some(bounds),
    }
}

/// The decimal number `digits`, `Some(None)` when empty, `None` when not digits.
fn number(digits: &[u8]) -> Option<Option<usize>> {
    if digits.is_empty() {
        return Some(None);
    }
    digits
        .iter()
        .try_fold(0_usize, |value, &digit| {
            digit.is_ascii_digit().then(|| {
                value
                    .saturating_mul(10)
                    .saturating_add(usize::from(digit - b'0'))
            })
        })
        .map(Some)
}

/// `Content-Range` of a 206 or a 416.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum ContentRange {
    Part {
        first: usize,
        last: usize,
        complete: usize,
    },
    Unsatisfied {
        complete: usize,
    },
}

impl Display for ContentRange {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match *self {
            ContentRange::Part {
                first,
                last,
                complete,
            } => write!(f, "bytes {first}-{last}/{complete}"),
            ContentRange::Unsatisfied { complete } => write!(f, "bytes */{complete}"),
        }
    }
}
