//! One record per top-level token tree of the macro's argument: what the C++
//! argument check needs to accept or refuse it, and nothing more. The form
//! that takes patterns needs its lists' contents too: it gets a record per
//! token tree, groups' contents included.

use proc_macro::{Delimiter, Span, TokenStream, TokenTree};

use super::ffi::{KindCode, NestedRecord, Record};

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

/// The records of every token tree of `input`, each group followed by the
/// trees inside it, with each tree's span, for an error at the tree at
/// fault. A none-delimited group, in which a `macro_rules!` fragment
/// arrives, stands for what it holds: forwarding the path or a list through
/// `$path:expr` works as writing it out.
pub(crate) fn describe_nested(input: TokenStream) -> (Vec<NestedRecord>, Vec<Span>) {
    let mut records = Vec::new();
    let mut spans = Vec::new();
    push_nested(input, &mut records, &mut spans);
    (records, spans)
}

fn push_nested(stream: TokenStream, records: &mut Vec<NestedRecord>, spans: &mut Vec<Span>) {
    for tree in stream {
        let (kind, text) = match &tree {
            TokenTree::Group(group) => {
                let open = match group.delimiter() {
                    Delimiter::None => {
                        push_nested(group.stream(), records, spans);
                        continue;
                    }
                    Delimiter::Parenthesis => "(",
                    Delimiter::Bracket => "[",
                    Delimiter::Brace => "{",
                };
                let at = records.len();
                records.push(NestedRecord::new(KindCode::Group, open.to_string()));
                spans.push(group.span());
                push_nested(group.stream(), records, spans);
                records[at].inner = records.len() - at - 1;
                continue;
            }
            TokenTree::Ident(ident) => (KindCode::Ident, ident.to_string()),
            TokenTree::Punct(punct) => (KindCode::Punct, punct.as_char().to_string()),
            TokenTree::Literal(literal) => (KindCode::Literal, literal.to_string()),
        };
        records.push(NestedRecord::new(kind, text));
        spans.push(tree.span());
    }
}
