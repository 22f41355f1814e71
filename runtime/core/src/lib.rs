//! The types of the trees that `trove::trove!` embeds, and everything they do:
//! lookups, walks, patterns, content types and writing a tree back to disk.
//!
//! Use them through the crate `trove`, which re-exports all of them beside the
//! macro. They live in a crate of their own so that a cold build compiles them
//! while the macro's C++ library is still being built; nothing here needs the
//! macro.
//!
//! # Features
//!
//! - `std` (default): [`Dir::write_to`]. Without it the crate is `#![no_std]`.
//! - `live`: a [`Source`] made live reads its tree from disk while the program
//!   runs (the module [`live`]); implies `std`.
//! - `respond`: the module `respond`, the HTTP decisions for serving a tree, which
//!   `trove` re-exports as `trove::respond`. It needs `alloc`, not `std`.
// Unit tests build trees with `Vec` and `format!`, so they always have `std`.
#![cfg_attr(not(any(feature = "std", test)), no_std)]
#![warn(missing_docs)]
// docs.rs (and only docs.rs) marks each item with the feature it needs.
#![cfg_attr(docsrs, feature(doc_cfg))]

#[cfg(feature = "respond")]
extern crate alloc;
// The documentation names the types the way users see them, through `trove`.
extern crate self as trove;

mod children;
#[cfg(test)]
mod contract;
mod counts;
mod dir;
mod entry;
mod file;
mod glob;
pub mod live;
mod lookup;
mod mime;
mod name;
mod path_prefix;
#[cfg(feature = "respond")]
#[cfg_attr(docsrs, doc(cfg(feature = "respond")))]
pub mod respond;
mod source;
mod source_error;
#[cfg(all(test, feature = "std"))]
mod test_support;
mod walk;
#[cfg(feature = "std")]
mod write;

pub use children::{Children, Files, Subdirs};
pub use dir::Dir;
pub use entry::DirEntry;
pub use file::File;
pub use glob::{Glob, PatternError};
pub use source::{Snapshot, Source};
pub use source_error::SourceError;
pub use walk::Walk;
