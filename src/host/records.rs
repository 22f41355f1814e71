//! One record per top-level token tree of the macro's argument: what the C++
//! argument check needs to accept or refuse it, and nothing more.

use proc_macro::{TokenStream, TokenTree};

use super::ffi::{KindCode, Record};

/// The records of `input`'s top-level trees, in order. The stream is walked
/// tree by tree rather than rendered whole: a none-delimited group, which a
/// `macro_rules!` fragment like `$e:expr` arrives in, would vanish from the
/// rendered text and must reach the check as the group it is.
pub(crate) fn describe_argument(input: TokenStream) -> Vec<Record> {
    input.into_iter().map(|tree| describe_tree(&tree)).collect()
}

/// The check refuses every tree but a literal whatever it holds, so only a
/// literal's text travels.
fn describe_tree(tree: &TokenTree) -> Record {
    let (kind, text) = match tree {
        TokenTree::Group(_) => (KindCode::Group, String::new()),
        TokenTree::Ident(_) => (KindCode::Ident, String::new()),
        TokenTree::Punct(_) => (KindCode::Punct, String::new()),
        // The literal's source text: quotes, prefix, escapes and suffix as
        // written, which is what tells a plain string literal from the rest.
        TokenTree::Literal(literal) => (KindCode::Literal, literal.to_string()),
    };
    Record { kind, text }
}
