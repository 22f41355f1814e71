//! A live source made at run time for a directory that a test or benchmark
//! creates, as `trove::source!` makes one with the feature `live`.

use std::path::Path;
use std::time::{Duration, Instant};

use trove::Source;

/// A live source for the directory at `root`, kept for the rest of the run.
pub fn live_source(root: impl AsRef<Path>) -> &'static Source {
    let text: &'static str = Box::leak(root.as_ref().to_str().expect("a UTF-8 root").into());
    Box::leak(Box::new(Source::live((text, text.as_bytes()))))
}

/// The first value `probe` gives, asked again every few milliseconds for up
/// to ten seconds. A file's new version is served once its writer is done,
/// which takes the refresh interval or the settle time by what the system
/// tells; tests wait for it this way, and the benchmark measures how soon.
// The benchmark that includes this file measures on its own terms.
#[allow(dead_code)]
pub fn eventually<T>(what: &str, mut probe: impl FnMut() -> Option<T>) -> T {
    let deadline = Instant::now() + Duration::from_secs(10);
    loop {
        if let Some(value) = probe() {
            return value;
        }
        assert!(Instant::now() < deadline, "never seen: {what}");
        std::thread::sleep(Duration::from_millis(5));
    }
}
