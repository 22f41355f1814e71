//! The one call into the C++ library, `trove_expand` of src/host/c_abi.h.
//! The types and codes here mirror that header.

use std::ffi::{c_char, c_int, c_void};
use std::slice;

use super::records::Record;

#[derive(Clone, Copy)]
#[repr(u32)]
pub(crate) enum KindCode {
    Group = 0,
    Ident = 1,
    Punct = 2,
    Literal = 3,
}

#[derive(Clone, Copy)]
#[repr(u32)]
pub(crate) enum DelimiterCode {
    Parenthesis = 0,
    Brace = 1,
    Bracket = 2,
    None = 3,
}

/// `struct trove_token`.
#[repr(C)]
struct RawToken {
    kind: u32,
    delimiter: u32,
    text: *const c_char,
    len: usize,
}

/// `TROVE_EXPANDED`; any other status is a failure.
const EXPANDED: c_int = 0;

type Sink = extern "C" fn(ctx: *mut c_void, data: *const c_char, len: usize);

extern "C" {
    fn trove_expand(tokens: *const RawToken, count: usize, sink: Sink, ctx: *mut c_void) -> c_int;
}

/// Expands the argument that `records` describe: the expression's source
/// text, or the failure message.
pub(crate) fn call_expand(records: &[Record]) -> Result<String, String> {
    let tokens: Vec<RawToken> = records.iter().map(raw_token).collect();
    let mut received: Vec<u8> = Vec::new();
    // SAFETY: `tokens` and the texts its pointers borrow from `records` live
    // until the call returns, and the C side only reads them. `received` is
    // the buffer that `append_to` expects behind `ctx`, and nothing else
    // touches it during the call. The C side catches every exception, so
    // nothing unwinds out of it.
    let status = unsafe {
        trove_expand(
            tokens.as_ptr(),
            tokens.len(),
            append_to,
            (&mut received as *mut Vec<u8>).cast(),
        )
    };
    // The C side only ever sends valid UTF-8, so this takes the buffer over
    // without a copy; a slip must still not panic here.
    let text = String::from_utf8(received)
        .unwrap_or_else(|invalid| String::from_utf8_lossy(invalid.as_bytes()).into_owned());
    if status == EXPANDED {
        Ok(text)
    } else {
        Err(text)
    }
}

fn raw_token(record: &Record) -> RawToken {
    RawToken {
        kind: record.kind as u32,
        delimiter: record.delimiter as u32,
        text: record.text.as_ptr().cast(),
        len: record.text.len(),
    }
}

/// The sink handed to the C side: appends the bytes it is given to the
/// `Vec<u8>` behind `ctx`.
extern "C" fn append_to(ctx: *mut c_void, data: *const c_char, len: usize) {
    if len == 0 {
        return;
    }
    // SAFETY: `ctx` is the `&mut Vec<u8>` that `call_expand` passed, alive and
    // unaliased for the whole call; `data` points to `len` readable bytes for
    // the duration of this callback.
    let (buffer, bytes) = unsafe {
        (
            &mut *ctx.cast::<Vec<u8>>(),
            slice::from_raw_parts(data.cast::<u8>(), len),
        )
    };
    buffer.extend_from_slice(bytes);
}
