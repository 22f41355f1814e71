//! `Accept-Encoding`: whether a precompressed sibling of a file may be sent instead of
//! the file itself.
//!
//! Each coding the client lists gets its weight (`q`, 1 when not given, 0 meaning "not
//! acceptable"); `*` stands for every coding not listed. A coding not listed and not
//! covered by `*` is not acceptable, except `identity`: sending the file as it is
//! stays possible (and is what happens when nothing else is acceptable), but unless
//! the client weighs it, any acceptable coding is preferred. With no
//! `Accept-Encoding` at all the file is sent as it is.

use super::conditional::trim_spaces;

/// The content codings a tree can hold a sibling for, in the order preferred when the
/// client weighs them alike.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum Coding {
    Brotli,
    Gzip,
}

impl Coding {
    pub(crate) const ALL: [Coding; 2] = [Coding::Brotli, Coding::Gzip];

    /// Where this coding's sibling is kept, in the order of [`Coding::ALL`].
    pub(crate) fn index(self) -> usize {
        match self {
            Coding::Brotli => 0,
            Coding::Gzip => 1,
        }
    }

    /// The value of `Content-Encoding`.
    pub(crate) fn name(self) -> &'static str {
        match self {
            Coding::Brotli => "br",
            Coding::Gzip => "gzip",
        }
    }

    /// The extension a sibling in this coding adds to the file's name.
    pub(crate) fn suffix(self) -> &'static str {
        match self {
            Coding::Brotli => ".br",
            Coding::Gzip => ".gz",
        }
    }

    fn is_named(self, name: &[u8]) -> bool {
        match self {
            Coding::Brotli => name.eq_ignore_ascii_case(b"br"),
            // `x-gzip` is an old name of the same coding.
            Coding::Gzip => {
                name.eq_ignore_ascii_case(b"gzip") || name.eq_ignore_ascii_case(b"x-gzip")
            }
        }
    }
}

/// The weights read from the `Accept-Encoding` lines so far, in thousandths.
#[derive(Clone, Copy, Debug, Default)]
pub(crate) struct Weights {
    present: bool,
    codings: [Option<u16>; 2],
    identity: Option<u16>,
    any: Option<u16>,
}

impl Weights {
    /// Reads one `Accept-Encoding` line. An element that cannot be read is skipped.
    pub(crate) fn read_line(&mut self, line: &[u8]) {
        self.present = true;
        for element in line.split(|&byte| byte == b',') {
            let mut parts = element.split(|&byte| byte == b';');
            let name = trim_spaces(parts.next().unwrap_or_default());
            if name.is_empty() {
                continue;
            }
            let Some(weight) = weight_of(parts) else {
                continue;
            };
            let slot = if name == b"*" {
                &mut self.any
            } else if name.eq_ignore_ascii_case(b"identity") {
                &mut self.identity
            } else if let Some(index) = Coding::ALL.iter().position(|coding| coding.is_named(name))
            {
                &mut self.codings[index]
            } else {
                continue;
            };
            // Listed twice, the coding is taken at its better weight.
            *slot = Some(slot.map_or(weight, |known| known.max(weight)));
        }
    }

    /// The coding to send among those `available`, or `None` for the file as it is.
    pub(crate) fn choose(&self, available: impl Fn(Coding) -> bool) -> Option<Coding> {
        if !self.present {
            return None;
        }
        // Unlisted, identity is acceptable but weighs least: any listed coding wins.
        let identity = self.identity.or(self.any).unwrap_or(0);
        let mut best: Option<(Coding, u16)> = None;
        for (index, coding) in Coding::ALL.into_iter().enumerate() {
            let weight = self.codings[index].or(self.any).unwrap_or(0);
            if weight > 0 && available(coding) && best.is_none_or(|(_, known)| weight > known) {
                best = Some((coding, weight));
            }
        }
        // A coding weighed alike with identity is still preferred: it is smaller.
        best.filter(|&(_, weight)| weight >= identity)
            .map(|(coding, _)| coding)
    }
}

/// The weight in thousandths from an element's parameters: its `q`, or 1000 without
/// one; `None` when `q` is malformed.
pub(crate) fn weight_of<'e>(parameters: impl Iterator<Item = &'e [u8]>) -> Option<u16> {
    let mut weight = 1000;
    for parameter in parameters {
        let parameter = trim_spaces(parameter);
        let Some((name, value)) = parameter.split_at_checked(2) else {
            continue;
        };
        if name.eq_ignore_ascii_case(b"q=") {
            weight = qvalue(value)?;
        }
    }
    Some(weight)
}

/// `0`, `0.5`, `1.000` and the like in thousandths: a digit 0 or 1, then up to three
/// decimals after a `.`, and no more than 1.
fn qvalue(text: &[u8]) -> Option<u16> {
    let (whole, decimals) = match text.split_first()? {
        (b'0', rest) => (0, rest),
        (b'1', rest) => (1000, rest),
        _ => return None,
    };
    let decimals = match decimals.split_first() {
        None => return Some(whole),
        Some((b'.', decimals)) if decimals.len() <= 3 => decimals,
        Some(_) => return None,
    };
    let mut thousandths = 0;
    for (index, &digit) in decimals.iter().enumerate() {
        if !digit.is_ascii_digit() {
            return None;
        }
        thousandths += u16::from(digit - b'0') * [100, 10, 1][index];
    }
    if whole == 1000 && thousandths > 0 {
        return None;
    }
    Some(whole + thousandths)
}
