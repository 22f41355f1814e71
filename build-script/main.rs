//! Compiles the macro's C++ library into a static archive and links it, with
//! the C++ runtime, into the proc-macro crate. The units and their sources
//! and the list of flags are the ones CMake reads too (`src/units.txt`,
//! `src/flags.txt`); no crate from a registry is involved. The compiler, its
//! flags, the archiver and the C++ runtime are chosen the way C and C++
//! build scripts usually choose them (see `toolchain.rs`), GNU-style
//! drivers and MSVC's `cl` and `lib` alike.
//!
//! Every step returns its failure (`error.rs`) up to `main`, which alone
//! reports it and ends the run: on the way up, whatever a step held, the
//! jobserver tokens of running compiles among it, has been given back.

use std::env;
use std::path::PathBuf;
use std::process::ExitCode;

mod checks;
mod compile;
mod error;
mod inputs;
mod jobserver;
mod platform;
mod toolchain;
mod tracking;
mod units;

use error::{Error, Result};
use jobserver::Jobserver;

const UNIT_LIST: &str = "src/units.txt";
const FLAG_LIST: &str = "src/flags.txt";
const ARCHIVE_NAME: &str = "trove_library";

fn main() -> ExitCode {
    match build() {
        Ok(()) => ExitCode::SUCCESS,
        Err(error) => {
            eprintln!("error: {}", error.0);
            ExitCode::FAILURE
        }
    }
}

fn build() -> Result<()> {
    let root = cargo_path("CARGO_MANIFEST_DIR")?;
    let out_dir = cargo_path("OUT_DIR")?;

    let toolchain = toolchain::from_environment(&root.join(FLAG_LIST))?;
    let units = units::read_units(&root.join(UNIT_LIST))?;

    let server = Jobserver::from_environment();
    let objects = compile::compile_library(&toolchain, &root, &out_dir, &units, server.as_ref())?;
    let archive = out_dir.join(compile::archive_file(ARCHIVE_NAME));
    compile::archive(&toolchain, &archive, &objects)?;
    compile::link(&toolchain, &out_dir, ARCHIVE_NAME);
    // The inputs last: cargo shows a failed script's standard output above
    // its error, and a missing compiler's message should not come after a
    // line for every source and header. A script that failed runs again
    // next time whatever it announced.
    inputs::announce(&root, &[UNIT_LIST, FLAG_LIST], &units, &toolchain.consulted)?;
    tracking::enable_if_supported(&root, &out_dir);
    Ok(())
}

/// A directory that cargo names to every build script.
fn cargo_path(variable: &str) -> Result<PathBuf> {
    match env::var_os(variable) {
        Some(path) => Ok(PathBuf::from(path)),
        None => Err(Error::new(format!(
            "{variable} is not set: cargo runs this script"
        ))),
    }
}
