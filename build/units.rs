//! How the list of sources becomes translation units. Every unit includes
//! its sources whole, inside the compiler checks, so the standard headers
//! are parsed once per unit: most of a unit's cost is those headers, and a
//! second unit pays them again. Two units run at once take about 0.65 of
//! one unit's time for 1.25 of its CPU; a third takes 0.6 for 1.5 (see
//! bench/README.md), so the list is never cut in more than two.

use std::env;
use std::thread;

use crate::checks;

/// The most units a build makes, whatever jobs are free.
const MOST_UNITS: usize = 2;

/// Cuts `sources` into `count` units (at most `MOST_UNITS`) of as near the
/// same number of sources as may be, in the order of the list, so that the
/// order of `src/sources.txt` decides what each unit costs.
pub fn split(sources: &[String], count: usize) -> Vec<&[String]> {
    let count = count.clamp(1, MOST_UNITS).min(sources.len().max(1));
    (0..count)
        .map(|i| &sources[i * sources.len() / count..(i + 1) * sources.len() / count])
        .collect()
}

/// The unit: the checks, and inside them an `#include` of each source, by
/// its path below the repository root (which is on the include path).
pub fn text(sources: &[String]) -> String {
    let mut text = String::from(checks::OPENING);
    for source in sources {
        text.push_str(&format!("#include \"{source}\"\n"));
    }
    text.push_str(checks::CLOSING);
    text
}

/// Cargo's job limit (`NUM_JOBS`), which the jobserver keeps too: with one
/// job no second unit is made, whatever the jobserver holds.
pub fn job_limit() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or_else(|| thread::available_parallelism().map_or(1, |n| n.get()))
}
