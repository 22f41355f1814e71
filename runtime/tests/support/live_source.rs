//! A live source made at run time for a directory that a test or benchmark
//! creates, as `trove::source!` makes one with the feature `live`.

use std::path::Path;
use std::time::Duration;

use trove::live::{REFRESH_INTERVAL, SETTLE_TIME};
use trove::Source;

/// How long after a file's writer closed it its new version is in every
/// snapshot: where the system tells of closes (Linux), the refresh interval;
/// elsewhere the settle time comes first.
// The benchmark that includes this file waits on its own terms.
#[allow(dead_code)]
pub const CLOSED_TO_SEEN: Duration = if cfg!(any(target_os = "linux", target_os = "android")) {
    REFRESH_INTERVAL
} else {
    Duration::from_millis(SETTLE_TIME.as_millis() as u64 + REFRESH_INTERVAL.as_millis() as u64)
};

/// A live source for the directory at `root`, kept for the rest of the run.
pub fn live_source(root: impl AsRef<Path>) -> &'static Source {
    let text: &'static str = Box::leak(root.as_ref().to_str().expect("a UTF-8 root").into());
    Box::leak(Box::new(Source::live((text, text.as_bytes()))))
}
