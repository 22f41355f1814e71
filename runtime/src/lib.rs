//! Embed a whole directory tree in your program at compile time.
//!
//! ```toml
//! [dependencies]
//! trove = "0.1"
//! ```
//!
//! ```ignore
//! static ASSETS: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/assets");
//! ```
//!
//! Building needs a C++17 compiler on the build machine: the macro's work is done by a
//! C++ library that its build script compiles (`c++` by default; `CXX` and `HOST_CXX`
//! choose another).
//!
//! [`trove!`] reads a directory when your crate compiles and becomes one constant
//! expression of [`Dir`] and [`File`] values; file bytes come in through the compiler's
//! own `include_bytes!`, so nothing is read at run time and the tree can live in a
//! `static`:
//!
//! ```
//! use trove::{Dir, DirEntry, File};
//!
//! // A tree holding `a.txt`, `sub/b.bin` and `sub/notes.md`; yours might be
//! // `trove!("$CARGO_MANIFEST_DIR/assets")`.
//! static TREE: Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/tree");
//!
//! let notes = TREE.file("sub/notes.md").unwrap();
//! assert_eq!(notes.text(), Some("# Notes\n"));
//!
//! let sub = TREE.subdir("sub").unwrap();
//! assert!(sub.contains("sub/b.bin"), "paths stay relative to the root");
//! assert!(TREE.get("sub/missing.txt").is_none());
//!
//! for entry in TREE.walk() {
//!     if let DirEntry::File(file) = entry {
//!         println!("{} ({} bytes)", file.path(), file.contents().len());
//!     }
//! }
//! ```
//!
//! The argument is one string literal; `$NAME` stands for the value of the environment
//! variable `NAME` while compiling, and a relative path is taken from the directory the
//! compiler runs in, hence `$CARGO_MANIFEST_DIR`. Every problem (a missing directory,
//! an unreadable file, a bad argument) is a compile error at the call.
//!
//! Every entry carries its path relative to the root of the tree, `/`-separated (the
//! root's own path is empty), and every directory holds its entries in the byte order of
//! their file names. Lookups take those same paths, from the root or from any
//! directory of the tree. The types are plain data with `const` constructors, so a tree
//! can also be built by hand:
//!
//! ```
//! use trove::{Dir, DirEntry, File};
//!
//! static SITE: Dir = Dir::new("", &[
//!     DirEntry::Dir(Dir::new("css", &[
//!         DirEntry::File(File::new("css/site.css", b"body { margin: 0 }")),
//!     ])),
//!     DirEntry::File(File::new("index.html", b"<!doctype html>")),
//! ]);
//! assert_eq!(SITE.walk().map(DirEntry::path).collect::<Vec<_>>(), ["css", "css/site.css", "index.html"]);
//! ```
//!
//! Names become paths as text: invalid UTF-8 turns into U+FFFD and a `\` in a name into
//! `/`, so two entries can share a path (a lookup then finds the first in walk order).
//!
//! # Names, patterns and content types
//!
//! What serving a tree over HTTP needs is here too, without allocating:
//! [`File::name`], [`File::extension`], [`Dir::glob`] for shell patterns such as
//! `**/*.css` and [`File::mime_type`] for the `Content-Type`. The example server
//! serves a site with them.
//!
//! ```
//! use trove::{Dir, DirEntry};
//!
//! static WEB: Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/web");
//!
//! let styles: Vec<&str> = WEB.glob("**/*.css")?.map(DirEntry::name).collect();
//! assert_eq!(styles, ["print.css", "site.css"]);
//! let page = WEB.file("index.HTML").unwrap();
//! assert_eq!(page.mime_type(), "text/html; charset=utf-8");
//! # Ok::<(), trove::PatternError>(())
//! ```
//!
//! # Cost
//!
//! Nothing is read or allocated at run time. A lookup visits only the directories whose
//! paths begin the query and bisects a directory of 16 or more entries as far as their
//! paths are in byte order, which `Dir::new` checks once, at compile time. That check
//! is most of what this crate adds to compiling a large directory: about 30% on top
//! of the compiler's own work per entry for typical names, up to about 70% for names
//! that share long prefixes with their neighbours (numbered files). Directories under
//! 16 entries are not checked.
//!
//! The compiler stops one constant evaluation that runs very long with the lint
//! `long_running_const_eval`, an error by default. A single directory of more than about
//! 100,000 entries with long shared name prefixes can reach it; allow the lint on the
//! item that holds the tree:
//!
//! ```ignore
//! #[allow(long_running_const_eval)]
//! static DATA: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/huge-dataset");
//! ```
//!
//! # Features
//!
//! - `std` (default): [`Dir::write_to`], which writes a tree back to disk. Without it
//!   the crate is `#![no_std]` and everything else works the same.
//! - `respond`: the module `respond`, the HTTP decisions for serving a tree from any
//!   server. It needs `alloc` (once, to make a responder), not `std`.
//!
#![doc = include_str!("guide.md")]
// The front page shows a build script whole, `fn main` included.
#![allow(clippy::needless_doctest_main)]
// Unit tests build trees with `Vec` and `format!`, so they always have `std`.
#![cfg_attr(not(any(feature = "std", test)), no_std)]
#![warn(missing_docs)]

extern crate self as trove;

// The types and everything they do live in `trove-core`, which does not wait
// for the macro's C++ library to be built; this crate adds the macro.
pub use trove_core::{Children, Dir, DirEntry, File, Files, Glob, PatternError, Subdirs, Walk};

#[cfg(feature = "respond")]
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
pub use trove_macros::trove;
