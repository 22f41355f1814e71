//! The adapter between the compiler's tokens and the C++ expansion: the
//! argument goes over as one record per top-level token tree, in one call,
//! and the expression comes back as source text for one parse, with what the
//! expansion read for the compiler's rebuild tracking.

use std::str::FromStr;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

mod absolute;
pub(crate) mod crate_path;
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

/// Runs the expansion of the form that takes patterns. A refusal that is
/// about one token tree of the argument carries that tree's span.
pub(crate) fn expand_with_patterns(input: TokenStream) -> Result<String, (String, Option<Span>)> {
    let (records, spans) = records::describe_nested(input);
    let expansion = ffi::call_expand_with_patterns(&records, tracking::ENABLED)
        .map_err(|refusal| (refusal.message, refusal.tree.map(|tree| spans[tree])))?;
    tracking::report(&expansion.inputs);
    Ok(expansion.expression)
}

/// `compile_error!("message")` with every token at `span`: the compiler
/// reports the message there, under the token that it is about.
pub(crate) fn compile_error_at(message: &str, span: Span) -> TokenStream {
    let mut literal = Literal::string(message);
    literal.set_span(span);
    let mut arguments = Group::new(Delimiter::Parenthesis, TokenTree::Literal(literal).into());
    arguments.set_span(span);
    let mut bang = Punct::new('!', Spacing::Alone);
    bang.set_span(span);
    [
        TokenTree::Ident(Ident::new("compile_error", span)),
        TokenTree::Punct(bang),
        TokenTree::Group(arguments),
    ]
    .into_iter()
    .collect()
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
    Ok(root_pair(&resolved.expression).into())
}

/// `resolve_root` for the form that takes patterns: the expression
/// `(("root", b"absolute"), &["exclude", ...], &["include", ...])`, or the
/// refusal, at the tree it is about where it is about one.
pub(crate) fn resolve_root_with_patterns(
    input: TokenStream,
) -> Result<TokenStream, (String, Option<Span>)> {
    let (records, spans) = records::describe_nested(input);
    let resolved = ffi::call_resolve_root_with_patterns(&records, tracking::ENABLED)
        .map_err(|refusal| (refusal.message, refusal.tree.map(|tree| spans[tree])))?;
    tracking::report(&resolved.inputs);
    let (patterns, root) = resolved.expression.split_once('\n').unwrap_or_else(|| {
        panic!(
            "trove resolved patterns without a root: {}",
            resolved.expression
        )
    });
    let mut items = TokenStream::from(root_pair(root));
    items.extend([TokenTree::Punct(Punct::new(',', Spacing::Alone))]);
    for tree in parse_expression(patterns) {
        if let TokenTree::Group(group) = tree {
            items.extend(group.stream());
        }
    }
    Ok(TokenTree::Group(Group::new(Delimiter::Parenthesis, items)).into())
}

/// `("root", b"absolute")`: the root as resolved, and made absolute.
fn root_pair(root: &str) -> TokenTree {
    let absolute = absolute::against_working_directory(root);
    let pair: TokenStream = [
        TokenTree::Literal(Literal::string(root)),
        TokenTree::Punct(Punct::new(',', Spacing::Alone)),
        TokenTree::Literal(Literal::byte_string(&absolute)),
    ]
    .into_iter()
    .collect();
    TokenTree::Group(Group::new(Delimiter::Parenthesis, pair))
}

/// The compiler's tokens for the expression text that the C++ side rendered.
/// Every token gets the call-site span.
pub(crate) fn parse_expression(expression: &str) -> TokenStream {
    TokenStream::from_str(expression).unwrap_or_else(|error| {
        panic!("trove produced an expression that does not parse ({error}): {expression}")
    })
}
