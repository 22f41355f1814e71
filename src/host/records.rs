//! One record per top-level token tree of the macro's argument: what the C++
//! argument check needs to accept or refuse it, and nothing more.

use proc_macro::{Delimiter, TokenStream, TokenTree};

use super::ffi::{DelimiterCode, KindCode};

pub(crate) struct Record {
    pub(crate) kind: KindCode,
    pub(crate) delimiter: DelimiterCode,
    pub(crate) text: String,
}

/// The records of `input`'s top-level trees, in order. The stream is walked
/// tree by tree rather than rendered whole: a none-delimited group, which a
/// `macro_rules!` fragment like `$e:expr` arrives in, would vanish from the
/// rendered text and must reach the check as the group it is.
pub(crate) fn describe_argument(input: TokenStream) -> Vec<Record> {
    input.into_iter().map(|tree| describe_tree(&tree)).collect()
}

fn describe_tree(tree: &TokenTree) -> Record {
    match tree {
        // The check refuses every group, so its contents never travel.
        TokenTree::Group(group) => Record {
            kind: KindCode::Group,
            delimiter: delimiter_code(group.delimiter()),
            text: String::new(),
        },
        TokenTree::Ident(ident) => leaf(KindCode::Ident, ident.to_string()),
        TokenTree::Punct(punct) => leaf(KindCode::Punct, punct.as_char().to_string()),
        // The literal's source text: quotes, prefix, escapes and suffix as
        // written, which is what tells a plain string literal from the rest.
        TokenTree::Literal(literal) => leaf(KindCode::Literal, literal.to_string()),
    }
}

fn leaf(kind: KindCode, text: String) -> Record {
    Record {
        kind,
        delimiter: DelimiterCode::None,
        text,
    }
}

fn delimiter_code(delimiter: Delimiter) -> DelimiterCode {
    match delimiter {
        Delimiter::Parenthesis => DelimiterCode::Parenthesis,
        Delimiter::Brace => DelimiterCode::Brace,
        Delimiter::Bracket => DelimiterCode::Bracket,
        Delimiter::None => DelimiterCode::None,
    }
}
