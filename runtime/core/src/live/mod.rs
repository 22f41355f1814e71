//! Live mode: a tree read from disk while the program runs, behind the same
//! API as an embedded one, for the edit-and-reload loop of development.
//!
//! One line chooses where a tree comes from:
//!
//! ```ignore
//! static SITE: trove::Source = trove::source!("$CARGO_MANIFEST_DIR/site");
//! ```
//!
//! Built as usual, `trove::source!` is the [`Source`](crate::Source) of the
//! tree `trove!` embeds: the tree is in the binary and nothing is
//! read at run time. Built with the feature `live` of `trove`
//! (`cargo run --features trove/live`), the same line embeds nothing: the
//! program reads the directory that `trove!` would have embedded (the same
//! template and variables, resolved when the program is compiled; a relative
//! root is taken from the compiler's directory, so the program may run from
//! anywhere). The switch is that feature alone, never the build profile.
//!
//! With patterns, `trove::source!("$CARGO_MANIFEST_DIR/site", exclude = ["**/*.map"])`
//! is `trove_filtered!` in the binary, and a live source reads the same part of the
//! tree: the same patterns (checked when the program is compiled) applied by the same
//! rules, so what is excluded is not read at run time either.
//!
//! The application's code is the same in both modes:
//!
//! ```ignore
//! let snapshot = SITE.snapshot()?;        // trove::Snapshot
//! let site: &trove::Dir = snapshot.dir(); // every lookup, walk, glob and write_to
//! ```
//!
//! A [`Snapshot`](crate::Snapshot) holds one version of the tree and keeps it
//! while it lives, however the disk changes; take a new one for each request
//! or each look. Live, a snapshot holds exactly what `trove!` would embed at
//! that moment: the same entries in the same byte order, links followed, the
//! same paths, the same bytes. A tree the macro would refuse (a dangling link,
//! a fifo, a link back to an ancestor, an unreadable directory or file, a
//! missing root) gives a [`SourceError`](crate::SourceError) carrying the
//! message the macro would print, and the next snapshot tries again.
//!
//! # Freshness and cost
//!
//! - A change on disk (a file added, removed, renamed or edited, a file
//!   replaced by one with an older modification time, a directory replaced,
//!   a link retargeted, the root removed and restored) is in every snapshot
//!   taken [`REFRESH_INTERVAL`] or more after it.
//! - Snapshots taken within [`REFRESH_INTERVAL`] of the last look at the disk
//!   share its tree without looking again. Otherwise a snapshot walks the tree
//!   again, taking the status of every entry, and reads only the files whose
//!   length, times or identity changed, each read whole through one open file
//!   and checked before and after, so a file caught half-written is read
//!   again and never served torn. A file changed less than
//!   [`SETTLING_FINE`] ago ([`SETTLING`] where the file system keeps whole
//!   seconds) is read again on each walk, since file systems keep times in
//!   ticks coarse enough to hide a second write. Where nothing changed, the
//!   snapshot is the very tree of the last one ([`Snapshot::same_tree`]).
//! - There is no watcher and no thread: the disk is looked at only when a
//!   snapshot is asked for, at most once per interval, however many threads
//!   ask (those asking during a look wait for it). On a site of 1,000 files a
//!   look costs a few milliseconds, and a file saved is served by the example
//!   server about 20 ms later (the repository's `bench/README.md` has the
//!   figures).
//!
//! [`Snapshot::same_tree`]: crate::Snapshot::same_tree

use core::time::Duration;

/// How long a look at the disk serves later snapshots: every change is in
/// each snapshot taken this long or longer after it.
pub const REFRESH_INTERVAL: Duration = Duration::from_millis(20);

/// How long a changed file must hold still (its stamp unchanged) before its
/// new version is served, where nothing tells that its writer closed it.
pub const SETTLE_TIME: Duration = Duration::from_millis(100);

/// The same for a file that a writer wrote and has not closed, where the
/// system tells (Linux).
pub const SETTLE_TIME_WRITER_OPEN: Duration = Duration::from_secs(2);

/// How much later than its times a file may have changed where the file
/// system keeps them in whole seconds (FAT keeps two-second ones); such a
/// file's settle time is this much longer.
pub const COARSE_TICK: Duration = Duration::from_secs(2);

#[cfg(all(feature = "live", any(target_os = "linux", target_os = "android")))]
mod inotify;
#[cfg(feature = "live")]
mod limit;
#[cfg(feature = "live")]
mod patterns;
#[cfg(feature = "live")]
mod read;
#[cfg(all(feature = "live", any(all(test, unix), not(any(unix, windows)))))]
mod resolve;
#[cfg(feature = "live")]
mod rules;
#[cfg(feature = "live")]
mod state;
#[cfg(feature = "live")]
mod tree;
#[cfg(feature = "live")]
mod writers;

#[cfg(feature = "live")]
pub(crate) use patterns::Patterns;
#[cfg(feature = "live")]
pub(crate) use state::LiveTree;
#[cfg(feature = "live")]
pub(crate) use tree::OwnedTree;
