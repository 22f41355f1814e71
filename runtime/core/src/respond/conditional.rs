//! Entity tags and the preconditions that name them: `If-Match`, `If-None-Match` and
//! `If-Range`.
//!
//! A field value is a list of tags (`"x"`, `W/"x"`) or `*`. Lines of the same field
//! form one list, so the caller feeds every line in turn. An element that is not a
//! well-formed tag ends the reading of its line: nothing after it is trusted to match.

/// How two entity tags are compared.
#[derive(Clone, Copy, PartialEq, Eq)]
pub(crate) enum Comparison {
    /// Both must be strong and equal: `If-Match`, `If-Range`.
    Strong,
    /// The opaque parts must be equal, `W/` set aside: `If-None-Match`.
    Weak,
}

/// Whether a list-valued precondition line names `ours` (a strong tag, quotes
/// included), or is `*`.
pub(crate) fn list_names(line: &[u8], ours: &[u8], comparison: Comparison) -> bool {
    let mut rest = line;
    loop {
        rest = trim_list_separators(rest);
        if rest.is_empty() {
            return false;
        }
        if let Some(after) = rest.strip_prefix(b"*") {
            return after
                .first()
                .is_none_or(|byte| matches!(byte, b' ' | b'\t' | b','));
        }
        let Some((tag, after)) = entity_tag(rest) else {
            return false;
        };
        if tag_matches(tag, ours, comparison) {
            return true;
        }
        rest = after;
    }
}

/// Whether an `If-Range` value is a strong tag equal to `ours`. A date, which a file
/// without a modification time never satisfies, or anything malformed does not match.
pub(crate) fn if_range_holds(value: &[u8], ours: &[u8]) -> bool {
    let value = trim_spaces(value);
    matches!(entity_tag(value), Some((tag, rest)) if rest.is_empty() && tag_matches(tag, ours, Comparison::Strong))
}

/// One entity tag at the start of `text`: the tag with its `W/` mark if any, and the
/// text after it.
fn entity_tag(text: &[u8]) -> Option<(&[u8], &[u8])> {
    let opaque = text.strip_prefix(b"W/").unwrap_or(text);
    let body = opaque.strip_prefix(b"\"")?;
    let close = body.iter().position(|&byte| byte == b'"')?;
    // Inside the quotes: visible ASCII but `"`, or bytes past ASCII.
    if body[..close]
        .iter()
        .any(|&byte| byte < 0x21 || byte == 0x7f)
    {
        return None;
    }
    let len = text.len() - body.len() + close + 1;
    Some((&text[..len], &text[len..]))
}

fn tag_matches(tag: &[u8], ours: &[u8], comparison: Comparison) -> bool {
    match tag.strip_prefix(b"W/") {
        Some(opaque) => comparison == Comparison::Weak && opaque == ours,
        None => tag == ours,
    }
}

/// `text` without leading spaces, tabs and commas: what may separate list elements,
/// empty elements included.
fn trim_list_separators(text: &[u8]) -> &[u8] {
    let skip = text
        .iter()
        .position(|&byte| !matches!(byte, b' ' | b'\t' | b','))
        .unwrap_or(text.len());
    &text[skip..]
}

/// `text` without spaces and tabs at either end.
pub(crate) fn trim_spaces(text: &[u8]) -> &[u8] {
    let start = text
        .iter()
        .position(|&byte| !matches!(byte, b' ' | b'\t'))
        .unwrap_or(text.len());
    let end = text
        .iter()
        .rposition(|&byte| !matches!(byte, b' ' | b'\t'))
        .map_or(start, |last| last + 1);
    &text[start..end]
}
