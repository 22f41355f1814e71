//! The adapter between the compiler's tokens and the C++ expansion: the
//! argument goes over as one record per top-level token tree, in one call,
//! and the expression comes back as source text for one parse, with what the
//! expansion read for the compiler's rebuild tracking.

use std::str::FromStr;

use proc_macro::{Delimiter, Group, Literal, Punct, Spacing, TokenStream, TokenTree};

mod absolute;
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

/// Resolves the root that `input` names, as `expand` would, for a tree read
/// at run time: the root as resolved, and the same path made absolute
/// against the compiler's working directory (links left alone), or the
/// failure message `expand` would give. Where the compiler can be told, it
/// learns the variables the template named.
/// The result is the expression `("root", b"absolute")`, its tokens with the
/// call-site span.
pub(crate) fn resolve_root(input: TokenStream) -> Result<TokenStream, String> {
    let records = records::describe_argument(input);
    let resolved = ffi::call_resolve_root(&records, tracking::ENABLED)?;
    tracking::report(&resolved.inputs);
    let root = resolved.expression;
    let absolute = absolute::against_working_directory(&root);
    let pair: TokenStream = [
        TokenTree::Literal(Literal::string(&root)),
        TokenTree::Punct(Punct::new(',', Spacing::Alone)),
        TokenTree::Literal(Literal::byte_string(&absolute)),
    ]
    .into_iter()
    .collect();
    Ok(TokenTree::Group(Group::new(Delimiter::Parenthesis, pair)).into())
}

/// The compiler's tokens for the expression text that the C++ side rendered.
/// Every token gets the call-site span.
pub(crate) fn parse_expression(expression: &str) -> TokenStream {
    TokenStream::from_str(expression).unwrap_or_else(|error| {
        panic!("trove produced an expression that does not parse ({error}): {expression}")
    })
}
