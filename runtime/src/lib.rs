//! Embed a whole directory tree in your program at compile time.
//!
//! [`trove!`] reads a directory when your crate compiles and becomes one constant
//! expression of [`Dir`] and [`File`] values; file bytes come in through the compiler's
//! own `include_bytes!`, so nothing is read at run time and the tree can live in a
//! `static`:
//!
//! ```ignore
//! static ASSETS: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/assets");
//! ```
//!
//! The argument is one string literal; `$NAME` stands for the value of the environment
//! variable `NAME` while compiling, and a relative path is taken from the directory the
//! compiler runs in, hence `$CARGO_MANIFEST_DIR`.
//!
//! Every entry carries its path relative to the root of the tree, `/`-separated (the
//! root's own path is empty), and every directory holds its entries in the byte order of
//! their file names. Lookups take those same paths, from the root or from any
//! directory of the tree:
//!
//! ```
//! use trove::{Dir, DirEntry, File};
//!
//! // What `trove!` would give for a tree holding `index.html` and `css/site.css`.
//! static SITE: Dir = Dir::new("", &[
//!     DirEntry::Dir(Dir::new("css", &[
//!         DirEntry::File(File::new("css/site.css", b"body { margin: 0 }")),
//!     ])),
//!     DirEntry::File(File::new("index.html", b"<!doctype html>")),
//! ]);
//!
//! let page = SITE.file("index.html").unwrap();
//! assert_eq!(page.text(), Some("<!doctype html>"));
//!
//! let css = SITE.subdir("css").unwrap();
//! assert!(css.contains("css/site.css"));
//! assert!(SITE.get("css/missing.css").is_none());
//!
//! for entry in SITE.walk() {
//!     if let DirEntry::File(file) = entry {
//!         println!("{} ({} bytes)", file.path(), file.contents().len());
//!     }
//! }
//! ```
//!
//! Names become paths as text: invalid UTF-8 turns into U+FFFD and a `\` in a name into
//! `/`, so two entries can share a path (a lookup then finds the first in walk order).
//!
//! # Features
//!
//! - `std` (default): [`Dir::write_to`], which writes a tree back to disk. Without it
//!   the crate is `#![no_std]` and everything else works the same.
// Unit tests build trees with `Vec` and `format!`, so they always have `std`.
#![cfg_attr(not(any(feature = "std", test)), no_std)]
#![warn(missing_docs)]

extern crate self as trove;

mod bytes;
mod children;
mod dir;
mod entry;
mod file;
mod lookup;
mod shape;
#[cfg(feature = "std")]
mod target;
mod walk;
#[cfg(feature = "std")]
mod write;

pub use children::{Children, Files, Subdirs};
pub use dir::Dir;
pub use entry::DirEntry;
pub use file::File;
pub use walk::Walk;

/// Embeds the directory tree at the given path as a [`Dir`].
///
/// ```ignore
/// static ASSETS: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/assets");
/// ```
pub use trove_macros::trove;
