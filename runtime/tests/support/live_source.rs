//! A live source made at run time for a directory that a test or benchmark
//! creates, as `trove::source!` makes one with the feature `live`.

use std::path::Path;

use trove::Source;

/// A live source for the directory at `root`, kept for the rest of the run.
pub fn live_source(root: impl AsRef<Path>) -> &'static Source {
    let text: &'static str = Box::leak(root.as_ref().to_str().expect("a UTF-8 root").into());
    Box::leak(Box::new(Source::live((text, text.as_bytes()))))
}
