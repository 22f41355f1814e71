//! The procedural macro behind `trove::trove!`: it embeds a whole directory
//! tree in the program at compile time.
//!
//! Do not depend on this crate directly. Depend on the `trove` crate, whose
//! macros forward to these and define the `Dir`, `DirEntry` and `File` types
//! that the expansion is made of. Called through them, the expansion names
//! that crate by the `$crate` they pass first, so it compiles under any name
//! the caller reaches `trove` by; called directly, it names `trove::...`.
//!
//! The macro's work (the argument check, `$NAME` templates, the walk and the
//! exact expression) is done by a C++ library linked into this crate; this
//! crate meets the compiler and hands the call over.

// Where the build script found that the calls in host/tracking/api.rs
// compile, the macro reports what it read; these are the gates that file
// opens when it is compiled on its own.
#![cfg_attr(
    trove_tracking,
    feature(proc_macro_tracked_path, proc_macro_tracked_env)
)]

use proc_macro::TokenStream;

mod host;

/// Expands to a `trove::Dir<'static>` holding every directory and regular
/// file under the directory that the one string literal names, as in
/// `trove::trove!("$CARGO_MANIFEST_DIR/assets")`; the `trove` crate's
/// documentation shows it in use.
///
/// Each `$NAME` in the literal is replaced by the environment variable NAME.
/// A relative path is taken from the compiler's working directory. Every
/// failure is a compile error at the call.
#[proc_macro]
pub fn trove(input: TokenStream) -> TokenStream {
    let (path, input) = host::crate_path::split(input);
    match host::expand(input) {
        Ok(expression) => host::crate_path::within(path, host::parse_expression(&expression)),
        Err(message) => panic!("{}", message),
    }
}

/// Expands as [`trove!`] does, for the part of the tree that patterns choose:
/// `trove_filtered!("$CARGO_MANIFEST_DIR/site", exclude = ["*.map", "node_modules/"])`.
///
/// After the path come `exclude = [...]` and `include = [...]`, each at most
/// once, in either order: lists of string literals, each a pattern written as
/// in `.gitignore`, with the pieces of `trove::Dir::glob` (`*`, `?`, `[...]`,
/// `{a,b}`, `\`) in its components. A pattern without a `/` (but a trailing
/// one) matches an entry's name at any depth; a leading `/` or one in the
/// middle anchors it at the root; a trailing `/` matches directories only;
/// `**` is any number of components, and a trailing `/**` everything inside a
/// directory. An entry that matches an exclude pattern is left out, and a
/// directory so left out is not read at all. With include patterns, only the
/// files that match one, or lie in a directory that does, are embedded, with
/// the directories that lead to them; a directory that holds no such file is
/// left out. The `trove` crate's documentation says more. A malformed argument
/// or pattern, or one that no entry could match (empty, `/`, `a//b`) or that
/// begins with `!` (no negation here), is a compile error at the token at fault.
#[proc_macro]
pub fn trove_filtered(input: TokenStream) -> TokenStream {
    let (path, input) = host::crate_path::split(input);
    match host::expand_with_patterns(input) {
        Ok(expression) => host::crate_path::within(path, host::parse_expression(&expression)),
        Err((message, Some(span))) => host::compile_error_at(&message, span),
        Err((message, None)) => panic!("{}", message),
    }
}

/// Test-only: runs the same expansion and gives, as a string literal, the
/// structure of the tokens that the compiler made of the result.
#[cfg(feature = "token-picture")]
#[doc(hidden)]
#[proc_macro]
pub fn token_picture(input: TokenStream) -> TokenStream {
    match host::expand(input) {
        Ok(expression) => host::token_picture::describe(host::parse_expression(&expression)),
        Err(message) => panic!("{}", message),
    }
}

/// What `trove::source!` expands to where the `live` feature of `trove` is
/// on: the argument is checked and its template resolved exactly as
/// `trove!` does (the same messages), but nothing is walked; it becomes the
/// pair `("root as resolved", b"the same made absolute")` that the program
/// reads the tree from at run time.
#[doc(hidden)]
#[proc_macro]
pub fn __root(input: TokenStream) -> TokenStream {
    match host::resolve_root(input) {
        Ok(root) => root,
        Err(message) => panic!("{}", message),
    }
}

/// `__root` for the form that takes patterns: the argument is checked as
/// `trove_filtered!` checks it (the same messages, at the same tokens), and
/// it becomes `(("root", b"absolute"), &["exclude", ...], &["include", ...])`,
/// each pattern a literal that denotes it.
#[doc(hidden)]
#[proc_macro]
pub fn __root_with_patterns(input: TokenStream) -> TokenStream {
    match host::resolve_root_with_patterns(input) {
        Ok(root) => root,
        Err((message, Some(span))) => host::compile_error_at(&message, span),
        Err((message, None)) => panic!("{}", message),
    }
}
