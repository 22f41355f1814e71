//! What the integration tests share: trees built by hand and reference
//! walks (`tree`), fixture trees on disk in a temporary directory that is
//! removed afterwards (`fixture`), and compiling and running test programs
//! against the built crates (`program`), the fixture trees of the
//! end-to-end tests (`trees_on_disk`) and of the pattern tests
//! (`pattern_site`), live sources for directories made at run time
//! (`live_source`), and snapshots of what lies on disk
//! (`snapshot`). `disk.rs` and `embedded.rs` list a
//! tree on disk and an embedded one in the same format; the test programs
//! compile both files too.

#![allow(dead_code)] // each test binary uses its own part of this

// Listing a tree on disk by the bytes of its names, and running the host's
// compiler, need a Unix system; so do the tests that use them.
#[cfg(unix)]
pub mod disk;
pub mod fixture;
#[cfg(feature = "live")]
pub mod live_source;
#[cfg(unix)]
pub mod pattern_site;
#[cfg(unix)]
pub mod permissions;
#[cfg(unix)]
pub mod program;
pub mod snapshot;
pub mod tree;
#[cfg(unix)]
pub mod trees_on_disk;

/// Says that a test did not check what it is for, and why. The test harness
/// hides what a passing test prints, so this writes to the standard error
/// stream itself, and, when `TROVE_SKIPS` names a file, appends the line
/// `test: reason` to it: `scripts/test` lists those lines, each once, at its
/// end.
pub fn report_skip(test: &str, reason: &str) {
    use std::io::Write;
    let _ = writeln!(std::io::stderr(), "SKIPPED {test}: {reason}");
    if let Some(notes) = std::env::var_os("TROVE_SKIPS").filter(|notes| !notes.is_empty()) {
        let line = format!("{test}: {reason}\n");
        let appended = std::fs::OpenOptions::new()
            .append(true)
            .create(true)
            .open(&notes)
            .and_then(|mut file| file.write_all(line.as_bytes()));
        if let Err(error) = appended {
            panic!(
                "cannot note the skip in {}: {error}",
                notes.to_string_lossy()
            );
        }
    }
}
