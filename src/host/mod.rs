//! The adapter between the compiler's tokens and the C++ expansion: the
//! argument goes over as one record per top-level token tree, in one call,
//! and the expression comes back as source text for one parse, with what the
//! expansion read for the compiler's rebuild tracking.

use std::str::FromStr;

use proc_macro::TokenStream;

mod ffi;
mod records;
#[cfg(feature = "token-picture")]
pub(crate) mod token_picture;
mod tracking;

/// Runs the expansion for the call whose argument is `input`: the
/// expression's source text, or the failure message. Where the compiler
/// can be told, it learns what the expansion read.
pub(crate) fn expand(input: TokenStream) -> Result<String, String> {
    let records = records::describe_argument(input);
    let expansion = ffi::call_expand(&records, tracking::ENABLED)?;
    tracking::report(&expansion.inputs);
    Ok(expansion.expression)
}

/// The compiler's tokens for the expression text that the C++ side rendered.
/// Every token gets the call-site span.
pub(crate) fn parse_expression(expression: &str) -> TokenStream {
    TokenStream::from_str(expression).unwrap_or_else(|error| {
        panic!("trove produced an expression that does not parse ({error}): {expression}")
    })
}
