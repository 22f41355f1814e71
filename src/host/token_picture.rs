//! Test-only: a compact picture of the tokens that the compiler made of an
//! expansion, so that a test can check what survived the parse: delimiters,
//! spacing, literal kinds and spans.
//!
//! An identifier is its text; punctuation is its character, followed by `~`
//! when joint; a literal is its kind and its source text, as in `Str:"a.txt"`;
//! a group is its delimiters around its contents (`⟦ ⟧` for none). A token
//! whose span is not the call site is marked with a trailing `!`.

use std::fmt::Write;

use proc_macro::{Delimiter, Literal, Spacing, Span, TokenStream, TokenTree};

/// The picture of `stream`, as one string literal.
pub(crate) fn describe(stream: TokenStream) -> TokenStream {
    let mut picture = String::new();
    describe_stream(stream, &mut picture);
    TokenTree::Literal(Literal::string(picture.trim_end())).into()
}

fn describe_stream(stream: TokenStream, out: &mut String) {
    for tree in stream {
        describe_tree(tree, out);
        out.push(' ');
    }
}

fn describe_tree(tree: TokenTree, out: &mut String) {
    match tree {
        TokenTree::Group(group) => {
            let (open, close) = match group.delimiter() {
                Delimiter::Parenthesis => ("(", ")"),
                Delimiter::Brace => ("{", "}"),
                Delimiter::Bracket => ("[", "]"),
                Delimiter::None => ("⟦", "⟧"),
            };
            out.push_str(open);
            mark_span(group.span_open(), out);
            out.push(' ');
            describe_stream(group.stream(), out);
            out.push_str(close);
            mark_span(group.span_close(), out);
        }
        TokenTree::Ident(ident) => {
            out.push_str(&ident.to_string());
            mark_span(ident.span(), out);
        }
        TokenTree::Punct(punct) => {
            out.push(punct.as_char());
            if punct.spacing() == Spacing::Joint {
                out.push('~');
            }
            mark_span(punct.span(), out);
        }
        TokenTree::Literal(literal) => {
            let _ = write!(out, "{}:{}", literal_kind(&literal), literal);
            mark_span(literal.span(), out);
        }
    }
}

/// The kind the compiler's lexer gave the literal (`Str`, `ByteStr`, ...),
/// which only its debug form tells.
fn literal_kind(literal: &Literal) -> String {
    let debug = format!("{literal:?}");
    debug
        .split_once("kind: ")
        .and_then(|(_, rest)| rest.split([',', ' ', '}']).next())
        .unwrap_or("?")
        .to_string()
}

fn mark_span(span: Span, out: &mut String) {
    let site = Span::call_site();
    let same = |a: Span, b: Span| (a.line(), a.column()) == (b.line(), b.column());
    if !(same(span.start(), site.start()) && same(span.end(), site.end())) {
        out.push('!');
    }
}
