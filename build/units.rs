//! How the list of sources becomes translation units. Every unit includes
//! its sources whole, inside the compiler checks, so the standard headers
//! are parsed once per unit: most of a unit's cost is those headers, and a
//! second unit pays them again. Two units run at once take about 0.65 of
//! one unit's time for 1.25 of its CPU; a third takes 0.6 for 1.5 (see
//! bench/README.md), so the list is never cut in more than two.

use std::env;

use crate::checks;

/// The most units a build makes, whatever jobs are free.
const MOST_UNITS: usize = 2;

/// How many units `sources` make when `jobs` compilers may run: never
/// more than `MOST_UNITS`, nor more than there are sources.
pub fn count(sources: &[String], jobs: usize) -> usize {
    jobs.clamp(1, MOST_UNITS).min(sources.len().max(1))
}

/// The sources of unit `number` of `count`: the list cut into parts of as
/// near the same number of sources as may be, in its order, so that the
/// order of `src/sources.txt` decides what each unit costs.
pub fn sources_of(sources: &[String], number: usize, count: usize) -> &[String] {
    &sources[number * sources.len() / count..(number + 1) * sources.len() / count]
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

/// Whether cargo's job limit (`NUM_JOBS`) allows a second compiler: with
/// one job no second unit is made, whatever the jobserver holds.
pub fn second_job_allowed() -> bool {
    env::var("NUM_JOBS").map_or(true, |jobs| jobs.trim() != "1")
}
