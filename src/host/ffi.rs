//! The calls into the C++ library: the entries of src/host/c_abi.h.
//! The types and codes here stand for that header's; a test below reads the
//! header and holds every code to it.

use std::ffi::{c_char, c_int, c_void};
use std::slice;

/// The kind of a top-level token tree.
#[derive(Clone, Copy)]
#[repr(u32)]
pub(crate) enum KindCode {
    Group = 0,
    Ident = 1,
    Punct = 2,
    Literal = 3,
}

/// One top-level token tree of the argument, as the C side takes it: its
/// kind, and for a literal its source text (empty for the other kinds).
pub(crate) struct Record {
    pub(crate) kind: KindCode,
    pub(crate) text: String,
}

/// One token tree of the argument of the form that takes patterns, as the
/// C side takes it: its kind, its text (a literal's source text, an
/// identifier's name, a punctuation's character, a group's opening
/// delimiter) and, for a group, how many of the records after it lie inside
/// it.
pub(crate) struct NestedRecord {
    pub(crate) kind: KindCode,
    pub(crate) text: String,
    pub(crate) inner: usize,
}

impl NestedRecord {
    pub(crate) fn new(kind: KindCode, text: String) -> NestedRecord {
        NestedRecord {
            kind,
            text,
            inner: 0,
        }
    }
}

/// What an expansion read besides the files it embeds through
/// `include_bytes!`, which the compiler tracks by itself.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
#[repr(u32)]
pub(crate) enum InputKind {
    /// A listed directory, by its resolved path.
    Directory = 0,
    /// A file whose bytes were copied into the expression, likewise.
    InlineFile = 1,
    /// An environment variable that the template named.
    Variable = 2,
}

impl InputKind {
    fn from_code(code: u32) -> Option<InputKind> {
        [
            InputKind::Directory,
            InputKind::InlineFile,
            InputKind::Variable,
        ]
        .into_iter()
        .find(|kind| *kind as u32 == code)
    }
}

/// One input: a path's bytes (not always UTF-8) or a variable's name.
#[derive(Debug, PartialEq, Eq)]
#[cfg_attr(not(trove_tracking), allow(dead_code))]
pub(crate) struct Input {
    pub(crate) kind: InputKind,
    pub(crate) bytes: Vec<u8>,
}

/// `struct trove_token`.
#[repr(C)]
struct RawToken {
    kind: u32,
    text: *const c_char,
    len: usize,
}

/// `struct trove_tree`.
#[repr(C)]
struct RawTree {
    kind: u32,
    text: *const c_char,
    len: usize,
    inner: usize,
}

/// `TROVE_EXPANDED`; any other status is a failure.
const EXPANDED: c_int = 0;

type Sink = extern "C" fn(ctx: *mut c_void, data: *const c_char, len: usize);
type InputSink = extern "C" fn(ctx: *mut c_void, kind: u32, data: *const c_char, len: usize);

/// The signature of the two entries for `trove!`'s argument.
type Entry = unsafe extern "C" fn(
    tokens: *const RawToken,
    count: usize,
    sink: Sink,
    ctx: *mut c_void,
    input_sink: Option<InputSink>,
    input_ctx: *mut c_void,
) -> c_int;

/// The signature of the two entries for the argument with patterns.
type NestedEntry = unsafe extern "C" fn(
    trees: *const RawTree,
    count: usize,
    sink: Sink,
    ctx: *mut c_void,
    input_sink: Option<InputSink>,
    input_ctx: *mut c_void,
    fault_tree: *mut usize,
) -> c_int;

extern "C" {
    fn trove_expand(
        tokens: *const RawToken,
        count: usize,
        sink: Sink,
        ctx: *mut c_void,
        input_sink: Option<InputSink>,
        input_ctx: *mut c_void,
    ) -> c_int;
    fn trove_resolve_root(
        tokens: *const RawToken,
        count: usize,
        sink: Sink,
        ctx: *mut c_void,
        input_sink: Option<InputSink>,
        input_ctx: *mut c_void,
    ) -> c_int;
    fn trove_expand_with_patterns(
        trees: *const RawTree,
        count: usize,
        sink: Sink,
        ctx: *mut c_void,
        input_sink: Option<InputSink>,
        input_ctx: *mut c_void,
        fault_tree: *mut usize,
    ) -> c_int;
    fn trove_resolve_root_with_patterns(
        trees: *const RawTree,
        count: usize,
        sink: Sink,
        ctx: *mut c_void,
        input_sink: Option<InputSink>,
        input_ctx: *mut c_void,
        fault_tree: *mut usize,
    ) -> c_int;
}

/// An entry's run that succeeded: its text (the expression's source text, or
/// the root path), and what it read when that was asked for.
pub(crate) struct Expansion {
    pub(crate) expression: String,
    pub(crate) inputs: Vec<Input>,
}

/// A failed run of an entry for the argument with patterns: the message, and
/// the index of the record that it is about, when it is about one tree of the
/// argument rather than the call.
pub(crate) struct Refusal {
    pub(crate) message: String,
    pub(crate) tree: Option<usize>,
}

/// Expands the argument that `records` describe: the expression, with its
/// inputs when `want_inputs` says so, or the failure message. The expression
/// is the same either way.
pub(crate) fn call_expand(records: &[Record], want_inputs: bool) -> Result<Expansion, String> {
    call(trove_expand, records, want_inputs)
}

/// Checks the argument and resolves its template alone: the root path that
/// `call_expand` would walk (in `expression`), with the variables named, or
/// the same failure message.
pub(crate) fn call_resolve_root(
    records: &[Record],
    want_inputs: bool,
) -> Result<Expansion, String> {
    call(trove_resolve_root, records, want_inputs)
}

/// `call_expand` for the form that takes patterns, whose failures may name
/// the record at fault.
pub(crate) fn call_expand_with_patterns(
    records: &[NestedRecord],
    want_inputs: bool,
) -> Result<Expansion, Refusal> {
    call_nested(trove_expand_with_patterns, records, want_inputs)
}

/// `call_resolve_root` for the form that takes patterns: the patterns as a
/// Rust expression, a line feed, then the root path.
pub(crate) fn call_resolve_root_with_patterns(
    records: &[NestedRecord],
    want_inputs: bool,
) -> Result<Expansion, Refusal> {
    call_nested(trove_resolve_root_with_patterns, records, want_inputs)
}

fn call(entry: Entry, records: &[Record], want_inputs: bool) -> Result<Expansion, String> {
    let tokens: Vec<RawToken> = records.iter().map(raw_token).collect();
    collect(want_inputs, |sink, ctx, input_sink, input_ctx| {
        // SAFETY: `tokens` and the texts its pointers borrow from `records`
        // live until the call returns, and the C side only reads them.
        unsafe {
            entry(
                tokens.as_ptr(),
                tokens.len(),
                sink,
                ctx,
                input_sink,
                input_ctx,
            )
        }
    })
}

fn call_nested(
    entry: NestedEntry,
    records: &[NestedRecord],
    want_inputs: bool,
) -> Result<Expansion, Refusal> {
    let trees: Vec<RawTree> = records
        .iter()
        .map(|record| RawTree {
            kind: record.kind as u32,
            text: record.text.as_ptr().cast(),
            len: record.text.len(),
            inner: record.inner,
        })
        .collect();
    let mut fault_tree = usize::MAX;
    collect(want_inputs, |sink, ctx, input_sink, input_ctx| {
        // SAFETY: as in `call`, with `trees`; `fault_tree` is a live `usize`
        // that only the C side writes during the call.
        unsafe {
            entry(
                trees.as_ptr(),
                trees.len(),
                sink,
                ctx,
                input_sink,
                input_ctx,
                &mut fault_tree,
            )
        }
    })
    .map_err(|message| Refusal {
        message,
        tree: (fault_tree < records.len()).then_some(fault_tree),
    })
}

/// Runs `call` with the sinks and their buffers, and turns what they
/// received into the expansion or the failure message.
fn collect(
    want_inputs: bool,
    call: impl FnOnce(Sink, *mut c_void, Option<InputSink>, *mut c_void) -> c_int,
) -> Result<Expansion, String> {
    let mut received: Vec<u8> = Vec::new();
    let mut inputs: Vec<Input> = Vec::new();
    let input_sink: Option<InputSink> = if want_inputs { Some(add_input) } else { None };
    // `received` and `inputs` are the buffers that `append_to` and
    // `add_input` expect behind their contexts, and nothing else touches
    // them during the call. The C side catches every exception, so nothing
    // unwinds out of it.
    let status = call(
        append_to,
        (&mut received as *mut Vec<u8>).cast(),
        input_sink,
        (&mut inputs as *mut Vec<Input>).cast(),
    );
    // The C side only ever sends valid UTF-8, so this takes the buffer over
    // without a copy; a slip must still not panic here.
    let text = String::from_utf8(received)
        .unwrap_or_else(|invalid| String::from_utf8_lossy(invalid.as_bytes()).into_owned());
    if status == EXPANDED {
        Ok(Expansion {
            expression: text,
            inputs,
        })
    } else {
        Err(text)
    }
}

fn raw_token(record: &Record) -> RawToken {
    RawToken {
        kind: record.kind as u32,
        text: record.text.as_ptr().cast(),
        len: record.text.len(),
    }
}

/// # Safety
/// `data` points to `len` readable bytes, or `len` is 0.
unsafe fn bytes_of<'a>(data: *const c_char, len: usize) -> &'a [u8] {
    if len == 0 {
        return &[];
    }
    // SAFETY: as the caller promises.
    unsafe { slice::from_raw_parts(data.cast::<u8>(), len) }
}

/// The sink handed to the C side: appends the bytes it is given to the
/// `Vec<u8>` behind `ctx`.
extern "C" fn append_to(ctx: *mut c_void, data: *const c_char, len: usize) {
    // SAFETY: `ctx` is the `&mut Vec<u8>` that `call_expand` passed, alive and
    // unaliased for the whole call; `data` points to `len` readable bytes for
    // the duration of this callback.
    let (buffer, bytes) = unsafe { (&mut *ctx.cast::<Vec<u8>>(), bytes_of(data, len)) };
    buffer.extend_from_slice(bytes);
}

/// The input sink handed to the C side: keeps each input in the
/// `Vec<Input>` behind `ctx`. A kind this side does not know is left out
/// rather than guessed at.
extern "C" fn add_input(ctx: *mut c_void, kind: u32, data: *const c_char, len: usize) {
    let Some(kind) = InputKind::from_code(kind) else {
        return;
    };
    // SAFETY: as for `append_to`, with the `&mut Vec<Input>` that
    // `call_expand` passed.
    let (inputs, bytes) = unsafe { (&mut *ctx.cast::<Vec<Input>>(), bytes_of(data, len)) };
    inputs.push(Input {
        kind,
        bytes: bytes.to_vec(),
    });
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::collections::BTreeMap;

    /// Every code this side uses, by the name c_abi.h gives it.
    fn codes_here() -> BTreeMap<String, u32> {
        [
            ("TROVE_TOKEN_GROUP", KindCode::Group as u32),
            ("TROVE_TOKEN_IDENT", KindCode::Ident as u32),
            ("TROVE_TOKEN_PUNCT", KindCode::Punct as u32),
            ("TROVE_TOKEN_LITERAL", KindCode::Literal as u32),
            ("TROVE_EXPANDED", EXPANDED as u32),
            ("TROVE_INPUT_DIRECTORY", InputKind::Directory as u32),
            ("TROVE_INPUT_INLINE_FILE", InputKind::InlineFile as u32),
            ("TROVE_INPUT_VARIABLE", InputKind::Variable as u32),
        ]
        .into_iter()
        .map(|(name, code)| (name.to_string(), code))
        .collect()
    }

    /// Codes of c_abi.h that this side has no use for: any status but
    /// `TROVE_EXPANDED` is a failure.
    const NOT_USED_HERE: [&str; 1] = ["TROVE_FAILED"];

    /// Every enumerator of c_abi.h, `TROVE_NAME = number,` each on its own
    /// line, as the header writes them.
    fn codes_in_header() -> BTreeMap<String, u32> {
        include_str!("c_abi.h")
            .lines()
            .filter_map(|line| {
                let (name, rest) = line.trim().split_once('=')?;
                let name = name.trim();
                let value = rest.trim().split(',').next()?.trim();
                if !name.starts_with("TROVE_")
                    || name.contains(char::is_whitespace)
                    || NOT_USED_HERE.contains(&name)
                {
                    return None;
                }
                Some((name.to_string(), value.parse().ok()?))
            })
            .collect()
    }

    #[test]
    fn codes_match_the_c_header() {
        let header = codes_in_header();
        assert!(
            header.len() >= 8,
            "read too few codes from c_abi.h: {header:?}"
        );
        assert_eq!(codes_here(), header);
    }

    #[test]
    fn an_unknown_input_kind_is_left_out() {
        let mut inputs: Vec<Input> = Vec::new();
        let ctx: *mut c_void = (&mut inputs as *mut Vec<Input>).cast();
        add_input(ctx, 7, b"x".as_ptr().cast(), 1);
        add_input(ctx, InputKind::Variable as u32, b"HOME".as_ptr().cast(), 4);
        add_input(ctx, InputKind::Directory as u32, std::ptr::null(), 0);
        assert_eq!(
            inputs,
            [
                Input {
                    kind: InputKind::Variable,
                    bytes: b"HOME".to_vec()
                },
                Input {
                    kind: InputKind::Directory,
                    bytes: Vec::new()
                }
            ]
        );
    }
}
