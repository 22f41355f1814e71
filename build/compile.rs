//! Compiling the library, archiving it and linking it. The library is one
//! translation unit that includes every source of the list: each source
//! parses the same standard headers, and parsing them once rather than once
//! per source is most of what a cold build of the macro costs. When cargo
//! has a job free at the moment the compile starts, the list is cut in two
//! units compiled at once, the second on a jobserver token
//! (`build/units.rs`); on its own job alone (`-j1`, or every job busy) it
//! stays one unit.

use std::fs::{self, File};
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, ExitStatus, Stdio};

use crate::checks;
use crate::failure::fail;
use crate::jobserver;
use crate::toolchain::Toolchain;
use crate::units;

/// A file of unit `number` below the output directory.
fn unit_file(out_dir: &Path, number: usize, suffix: &str) -> PathBuf {
    out_dir.join(format!("trove_library_{number}.{suffix}"))
}

/// Compiles the sources and returns the objects. Each unit opens with the
/// compiler checks, so a missing, too old or mismatched compiler stops the
/// build with one message that says what to install or set.
pub fn compile_library(
    toolchain: &Toolchain,
    root: &Path,
    out_dir: &Path,
    sources: &[String],
) -> Vec<PathBuf> {
    let server = jobserver::from_environment();
    let extra = match &server {
        Some(server) if units::second_job_allowed() => server.try_acquire(),
        _ => None,
    };
    let count = units::count(sources, 1 + usize::from(extra.is_some()));
    let ended = run_at_once(toolchain, root, out_dir, sources, count);
    // The token goes back before anything else can stop the build.
    drop(extra);
    let statuses = ended.unwrap_or_else(|not_started| not_started.stop(toolchain));

    let mut objects = Vec::new();
    for (number, status) in statuses.iter().enumerate() {
        let said = fs::read_to_string(unit_file(out_dir, number, "log")).unwrap_or_default();
        if !status.success() {
            // The checks alone tell the compiler's fault from the library's;
            // they take unit 0's files, whose log has been read.
            let checks_pass = run_at_once(toolchain, root, out_dir, &[], 1)
                .is_ok_and(|statuses| statuses[0].success());
            checks::fail_compile(toolchain, status, &said, checks_pass);
        }
        for line in said.lines() {
            println!("cargo:warning={line}");
        }
        objects.push(unit_file(out_dir, number, "o"));
    }
    objects
}

/// Why a compile did not start: the caller may hold a token, which has to
/// go back before the build stops.
enum NotStarted {
    Compiler(io::Error),
    File(String),
}

impl NotStarted {
    fn stop(self, toolchain: &Toolchain) -> ! {
        match self {
            NotStarted::Compiler(e) => checks::fail_cannot_run(toolchain, &e),
            NotStarted::File(message) => fail(&message),
        }
    }
}

/// Writes the `count` units of `sources` and starts their compilers, all at
/// once, then waits for every one that started. A compile that cannot start
/// is the error, once the others have ended.
fn run_at_once(
    toolchain: &Toolchain,
    root: &Path,
    out_dir: &Path,
    sources: &[String],
    count: usize,
) -> Result<Vec<ExitStatus>, NotStarted> {
    let mut started = Vec::new();
    let mut failed = None;
    for number in 0..count {
        let unit = units::sources_of(sources, number, count);
        match start_compile(toolchain, root, out_dir, number, unit) {
            Ok(child) => started.push(child),
            Err(not_started) => {
                failed = Some(not_started);
                break;
            }
        }
    }
    let mut statuses = Vec::new();
    for mut child in started {
        match child.wait() {
            Ok(status) => statuses.push(status),
            Err(e) => {
                let message = format!("cannot wait for the C++ compiler: {e}");
                failed = failed.or(Some(NotStarted::File(message)));
            }
        }
    }
    match failed {
        Some(not_started) => Err(not_started),
        None => Ok(statuses),
    }
}

/// Writes unit `number` of `sources` and starts compiling it, its output
/// going to the unit's log: a pipe that nobody reads until the end could
/// fill up and stop the compiler.
fn start_compile(
    toolchain: &Toolchain,
    root: &Path,
    out_dir: &Path,
    number: usize,
    sources: &[String],
) -> Result<Child, NotStarted> {
    let cannot = |what: &str, path: &Path, e: io::Error| {
        NotStarted::File(format!("cannot {what} {}: {e}", path.display()))
    };
    let text = unit_file(out_dir, number, "cpp");
    fs::write(&text, units::text(sources)).map_err(|e| cannot("write", &text, e))?;
    let log_path = unit_file(out_dir, number, "log");
    let log = File::create(&log_path).map_err(|e| cannot("create", &log_path, e))?;
    let log_copy = log.try_clone().map_err(|e| cannot("write", &log_path, e))?;
    Command::new(&toolchain.compiler[0])
        .args(&toolchain.compiler[1..])
        .args(&toolchain.flags)
        .args(checks::expected_runtime_define(&toolchain.cxx_runtime))
        .arg("-I")
        .arg(root)
        .arg("-c")
        .arg(&text)
        .arg("-o")
        .arg(unit_file(out_dir, number, "o"))
        .stdin(Stdio::null())
        .stdout(log)
        .stderr(log_copy)
        .spawn()
        .map_err(NotStarted::Compiler)
}

pub fn archive(toolchain: &Toolchain, archive: &Path, objects: &[PathBuf]) {
    // `ar` adds to an existing archive, so a member dropped from the list
    // would linger in it.
    if archive.exists() {
        fs::remove_file(archive)
            .unwrap_or_else(|e| fail(&format!("cannot remove {}: {e}", archive.display())));
    }
    let output = Command::new(&toolchain.archiver)
        .arg("crs")
        .arg(archive)
        .args(objects)
        .output()
        .unwrap_or_else(|e| {
            fail(&format!(
                "cannot run the archiver `{}`: {e}",
                toolchain.archiver
            ))
        });
    if !output.status.success() {
        fail(&format!(
            "`{}` could not archive the library:\n{}",
            toolchain.archiver,
            String::from_utf8_lossy(&output.stderr)
        ));
    }
}

pub fn link(toolchain: &Toolchain, out_dir: &Path, archive_name: &str) {
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={archive_name}");
    if !toolchain.cxx_runtime.is_empty() {
        println!("cargo:rustc-link-lib={}", toolchain.cxx_runtime);
    }
}
