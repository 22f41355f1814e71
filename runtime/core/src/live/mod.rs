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
//! With patterns, `trove::source!("$CARGO_MANIFEST_DIR/site", exclude = ["*.map"])`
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
//! # Versions: never one that no writer finished
//!
//! A snapshot holds each file in a version that its writer was done with:
//!
//! - A changed file's new version is served once its writer is done with it,
//!   and its previous version until then; a file new to the tree appears once
//!   its writer is done with it. A removed file is gone at once.
//! - Where the system tells that a writer closed a file (Linux, through
//!   inotify), the version is done when its writer closes it, and a file
//!   renamed onto its name (from beside it, or from another directory of the
//!   same file system, outside the tree too) is done at once: it was complete
//!   before it was renamed in, unless a write to it since its writer's last
//!   close was seen, which waits for that close. Either way it is taken once
//!   5 ms have passed, so that the event of a write begun at that moment
//!   arrives before the version is read (the system shows a change a moment
//!   before it tells of it). Elsewhere, and for a file
//!   whose writer the system did not report (one that a process had open
//!   before the source first looked, one in a directory renamed into the
//!   tree), the version is done once it has held still, its length and times
//!   unchanged, for [`SETTLE_TIME`] (100 ms; [`COARSE_TICK`] more where the
//!   file system keeps whole seconds); on Linux a file that a process wrote
//!   and still holds open waits for its close, or for
//!   [`SETTLE_TIME_WRITER_OPEN`] (2 s) of stillness.
//! - So an editor's save (written in place and closed, or written to a
//!   temporary file, beside it or elsewhere, and renamed over) is served by
//!   the next look on Linux, at most [`REFRESH_INTERVAL`] and a look after
//!   it (with the 5 ms lag and a second look where the save is younger than
//!   that), and the settle time after it elsewhere.
//! - Where the promise ends: a writer that pauses in the middle of a version
//!   for longer than the settle time (2 s on Linux while it holds the file
//!   open, 100 ms where closes are not told) has the version it left served;
//!   a writer that keeps a file open and writes it now and then has each of
//!   its versions served once it held still that long; a file renamed in
//!   while a writer that the watch did not see still writes it (one opened
//!   before the rename, in a directory not watched) is served as it was at
//!   the rename, then each later version once its writer closes it; of two writers that
//!   have one file open at once, the first to close makes the version done;
//!   a file written through a memory map, which reports no write, may be
//!   read in the middle of a change; and on a machine so loaded that a
//!   writer is held inside the call that changes a file, after the change
//!   shows and before the system tells of it, for longer than those 5 ms and
//!   a look, the change may be taken for a finished version.
//! - The first snapshot of a source waits for files that their writers are
//!   not done with, up to their settle time, rather than leave them out.
//!
//! # Freshness and cost
//!
//! - Every other change on disk (a file added, removed, renamed, a directory
//!   replaced, a link retargeted, the root removed and restored) is in every
//!   snapshot taken [`REFRESH_INTERVAL`] or more after it.
//! - Snapshots taken within [`REFRESH_INTERVAL`] of the last look at the disk
//!   share its tree without looking again. Otherwise a snapshot walks the tree
//!   again, taking the status of every entry, and reads only the files whose
//!   length, times or identity changed, or whose events (Linux) say they
//!   changed though their stamp did not (a second write within one tick of the
//!   file system's clock); each is read whole through one open file and
//!   checked before and after. Where nothing changed, the snapshot is the very
//!   tree of the last one ([`Snapshot::same_tree`]), and its
//!   [`generation`](crate::Snapshot::generation) the same number; each new
//!   tree is numbered one more.
//! - The responder of a live source, made again for a changed tree, computes
//!   the tags of the changed files alone: a save costs what changed, plus a
//!   status per entry.
//! - There is no thread: the disk is looked at only when a snapshot is asked
//!   for, at most once per interval, however many threads ask (those asking
//!   during a look wait for it). On Linux the source holds one inotify
//!   descriptor (closed when the source is dropped, never inherited by a
//!   program it starts) with a watch on each directory it walks, taken off
//!   when the directory leaves the tree; where the system gives none (its
//!   limit reached), the settle time decides for every file. On a site of
//!   1,000 files a look costs a few milliseconds, and a file saved is served
//!   by a server on loopback about 16 ms later (the repository's
//!   `bench/README.md` has the figures).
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

#[cfg(feature = "live")]
mod identity;
#[cfg(all(feature = "live", any(target_os = "linux", target_os = "android")))]
mod inotify;
#[cfg(feature = "live")]
mod limit;
#[cfg(feature = "live")]
pub(crate) mod messages;
#[cfg(feature = "live")]
pub(crate) mod patterns;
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
