//! The path by which the expansion names the runtime crate.
//!
//! The expression the C++ side writes names its types as `trove :: Dir` and
//! so on, which resolves only where the crate is reachable as `trove`. The
//! `trove` crate's own macros (`macro_rules!` forwarding their argument) put
//! their `$crate` in front of it, and the expression is then wrapped in a
//! block that first names that crate `trove`: a renamed dependency, or a crate
//! that re-exports the macros, works with no word from the user, and the
//! text stays what `trove-expand` prints.

use proc_macro::{Delimiter, Group, Ident, Punct, Spacing, Span, TokenStream, TokenTree};

/// Splits off the `$crate` that the `trove` crate's macros put in front of
/// the user's argument, if it is there.
pub(crate) fn split(input: TokenStream) -> (Option<Ident>, TokenStream) {
    let mut trees = input.into_iter().peekable();
    let path = match trees.peek() {
        Some(TokenTree::Ident(ident)) if ident.to_string() == "$crate" => Some(ident.clone()),
        _ => None,
    };
    if path.is_some() {
        trees.next();
    }
    (path, trees.collect())
}

/// `expression` as it stands without a path, or else
/// `{ use $crate as trove ; expression }`: within the block, `trove` is the
/// crate that `path` names, whatever the caller calls it.
pub(crate) fn within(path: Option<Ident>, expression: TokenStream) -> TokenStream {
    let Some(path) = path else {
        return expression;
    };
    let site = Span::call_site();
    let mut block: TokenStream = [
        TokenTree::Ident(Ident::new("use", site)),
        TokenTree::Ident(path),
        TokenTree::Ident(Ident::new("as", site)),
        TokenTree::Ident(Ident::new("trove", site)),
        TokenTree::Punct(Punct::new(';', Spacing::Alone)),
    ]
    .into_iter()
    .collect();
    block.extend(expression);
    TokenTree::Group(Group::new(Delimiter::Brace, block)).into()
}
