//! How the list of sources becomes translation units, and compiling them at
//! once. Every unit includes its sources whole, inside the compiler checks,
//! so the standard headers are parsed once per unit: most of a unit's cost
//! is those headers, and a second unit pays them again. Two units run at
//! once take about 0.65 of one unit's time for 1.25 of its CPU, a third
//! would take 0.6 for 1.5 (bench/README.md), so the list is cut in two at
//! most, and in two only on a jobserver token that is free when the compile
//! starts: on the script's own job alone (`-j1`, or every job busy) the
//! library stays one unit, at one unit's CPU.

use std::env;
use std::fs::{self, File};
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

use crate::failure::fail;
use crate::jobserver;

/// The most units a build makes, whatever jobs are free.
const MOST_UNITS: usize = 2;

/// Runs the command that `command(number, sources)` gives for each unit,
/// all at once, and returns what each said, in the order of the units.
/// Their output goes to files in `out_dir` meanwhile: a pipe that nobody
/// reads until the end could fill up and stop a compiler. The token that a
/// second unit runs on is back with the jobserver when this returns, or
/// when the build stops (`failure::fail`). A compiler that cannot be
/// started is the error, once the others have ended.
pub fn compile_at_once(
    sources: &[String],
    out_dir: &Path,
    command: impl Fn(usize, &[String]) -> Command,
) -> io::Result<Vec<Output>> {
    let extra = match jobserver::from_environment() {
        Some(server) if second_job_allowed() => server.try_acquire(),
        _ => None,
    };
    let count = MOST_UNITS
        .min(1 + usize::from(extra.is_some()))
        .min(sources.len().max(1));
    let log = |number: usize, stream: &str| out_dir.join(format!("trove_unit_{number}.{stream}"));
    let mut started = Vec::new();
    let mut not_started = None;
    for number in 0..count {
        let mut command = command(number, sources_of(sources, number, count));
        command
            .stdout(create(&log(number, "stdout")))
            .stderr(create(&log(number, "stderr")));
        match command.spawn() {
            Ok(child) => started.push(child),
            Err(e) => {
                not_started = Some(e);
                break;
            }
        }
    }
    let mut outputs = Vec::new();
    for (number, mut child) in started.into_iter().enumerate() {
        let status = child
            .wait()
            .unwrap_or_else(|e| fail(&format!("cannot wait for the C++ compiler: {e}")));
        outputs.push(Output {
            status,
            stdout: read(&log(number, "stdout")),
            stderr: read(&log(number, "stderr")),
        });
    }
    drop(extra);
    match not_started {
        Some(e) => Err(e),
        None => Ok(outputs),
    }
}

fn create(path: &PathBuf) -> File {
    File::create(path).unwrap_or_else(|e| fail(&format!("cannot create {}: {e}", path.display())))
}

fn read(path: &PathBuf) -> Vec<u8> {
    fs::read(path).unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", path.display())))
}

/// The sources of unit `number` of `count`: the list cut into parts of as
/// near the same number of sources as may be, in its order, so that the
/// order of `src/sources.txt` decides what each unit costs.
fn sources_of(sources: &[String], number: usize, count: usize) -> &[String] {
    &sources[number * sources.len() / count..(number + 1) * sources.len() / count]
}

/// Whether cargo's job limit (`NUM_JOBS`) allows a second compiler: with
/// one job no second unit is made, whatever the jobserver holds.
fn second_job_allowed() -> bool {
    env::var("NUM_JOBS").map_or(true, |jobs| jobs.trim() != "1")
}
