#![doc = include_str!("guide.md")]
// The manual links to the responder, which only exists with its feature;
// without it the links lead to the published documentation.
#![doc = ""]
#![cfg_attr(feature = "respond", doc = "[`Responder`]: respond::Responder")]
#![cfg_attr(
    not(feature = "respond"),
    doc = "[`respond`]: https://docs.rs/trove/latest/trove/respond/"
)]
#![cfg_attr(
    not(feature = "respond"),
    doc = "[`Responder`]: https://docs.rs/trove/latest/trove/respond/struct.Responder.html"
)]
// The front page shows a build script whole, `fn main` included.
#![allow(clippy::needless_doctest_main)]
// Unit tests build trees with `Vec` and `format!`, so they always have `std`.
#![cfg_attr(not(any(feature = "std", test)), no_std)]
#![warn(missing_docs)]
// docs.rs (and only docs.rs) marks each item with the feature it needs.
#![cfg_attr(docsrs, feature(doc_cfg))]

extern crate self as trove;

// The types and everything they do live in `trove-core`, which does not wait
// for the macro's C++ library to be built; this crate adds the macro.
pub use trove_core::{
    live, Children, Dir, DirEntry, File, Files, Glob, PatternError, Snapshot, Source, SourceError,
    Subdirs, Walk,
};

#[cfg(feature = "respond")]
#[cfg_attr(docsrs, doc(cfg(feature = "respond")))]
#[doc(inline)]
pub use trove_core::respond;

/// Embeds the directory tree at the given path as a [`Dir`]; see the
/// [crate documentation](crate).
///
/// ```
/// static TREE: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/tree");
/// assert_eq!(TREE.path(), "");
/// assert_eq!(TREE.file("a.txt").map(trove::File::contents), Some(&b"alpha\n"[..]));
/// ```
///
/// The expansion names this crate by the path the call reached it by, so it
/// works under a renamed dependency (`assets = { package = "trove", ... }`) and
/// through a crate that re-exports it (`pub use trove::trove;`).
// Every argument goes to the procedural macro as it is, after the `$crate`
// that it names this crate by: the procedural macro alone checks it, so a
// wrong one gets its message, not a mismatch of these rules.
#[macro_export]
macro_rules! trove {
    ($($argument:tt)*) => {
        $crate::__private::trove!($crate $($argument)*)
    };
}

/// Embeds the part of a directory tree that patterns choose, as a [`Dir`]: the
/// path as [`trove!`] takes it, then `exclude = [...]` and `include = [...]`, each
/// at most once, in either order. The patterns are written as in `.gitignore`
/// (`*.map` is a name at any depth, `/vendor` the root's, `vendor/` a directory),
/// with the pieces of [`Dir::glob`], matched against paths relative to the root;
/// see [Choosing what is embedded](crate#choosing-what-is-embedded).
///
/// ```
/// static WEB: trove::Dir = trove::trove_filtered!(
///     "$CARGO_MANIFEST_DIR/tests/fixtures/web",
///     exclude = ["*.tar.gz", "docs/"],
///     include = ["*.{css,svg}", "/LICENSE"],
/// );
/// let paths: Vec<&str> = WEB.walk().map(trove::DirEntry::path).collect();
/// assert_eq!(paths, ["LICENSE", "css", "css/print.css", "css/site.css", "img", "img/logo.svg"]);
/// ```
///
/// Like [`trove!`], it works under any name the call reaches this crate by.
#[macro_export]
macro_rules! trove_filtered {
    ($($argument:tt)*) => {
        $crate::__private::trove_filtered!($crate $($argument)*)
    };
}

#[doc(hidden)]
pub use trove_macros::{__root, __root_with_patterns};

/// The procedural macros behind [`trove!`] and [`trove_filtered!`], which call
/// them with `$crate` first; not for use of their own.
#[doc(hidden)]
pub mod __private {
    pub use trove_macros::{trove, trove_filtered};
}

// The two definitions of `source!` are chosen here, by this crate's feature:
// a `cfg` inside one definition would test the features of the crate that
// calls it.
#[cfg(not(feature = "live"))]
#[doc = include_str!("source_macro.md")]
#[macro_export]
macro_rules! source {
    ($path:tt, $($patterns:tt)+) => {
        $crate::Source::embedded({
            static TREE: $crate::Dir<'static> = $crate::trove_filtered!($path, $($patterns)+);
            &TREE
        })
    };
    ($($path:tt)*) => {
        $crate::Source::embedded({
            static TREE: $crate::Dir<'static> = $crate::trove!($($path)*);
            &TREE
        })
    };
}

#[cfg(feature = "live")]
#[doc = include_str!("source_macro.md")]
#[macro_export]
macro_rules! source {
    ($path:tt, $($patterns:tt)+) => {
        $crate::Source::live_with_patterns($crate::__root_with_patterns!($path, $($patterns)+))
    };
    ($($path:tt)*) => {
        $crate::Source::live($crate::__root!($($path)*))
    };
}
