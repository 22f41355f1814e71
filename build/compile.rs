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

/// One unit's files below the output directory, named by its number.
struct Unit {
    text: PathBuf,
    object: PathBuf,
    log: PathBuf,
}

impl Unit {
    fn numbered(out_dir: &Path, number: usize) -> Unit {
        let file = |suffix: &str| out_dir.join(format!("trove_library_{number}.{suffix}"));
        Unit {
            text: file("cpp"),
            object: file("o"),
            log: file("log"),
        }
    }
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
    let extra = server
        .as_ref()
        .filter(|_| units::job_limit() > 1)
        .and_then(jobserver::Jobserver::try_acquire);
    let groups = units::split(sources, 1 + usize::from(extra.is_some()));
    let units: Vec<Unit> = (0..groups.len())
        .map(|number| Unit::numbered(out_dir, number))
        .collect();
    let ended = run_at_once(toolchain, root, &units, &groups);
    // The token goes back before anything else can stop the build.
    drop(extra);
    let statuses = ended.unwrap_or_else(|not_started| not_started.stop(toolchain));

    for (unit, status) in units.iter().zip(&statuses) {
        let said = fs::read_to_string(&unit.log).unwrap_or_default();
        if !status.success() {
            // The checks alone tell the compiler's fault from the library's.
            let bare = Unit::numbered(out_dir, groups.len());
            let checks_pass = run_at_once(toolchain, root, &[bare], &[&[]])
                .is_ok_and(|statuses| statuses.iter().all(ExitStatus::success));
            checks::fail_compile(toolchain, status, &said, checks_pass);
        }
        for line in said.lines() {
            println!("cargo:warning={line}");
        }
    }
    units.into_iter().map(|unit| unit.object).collect()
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

/// Writes each unit and starts its compiler, all at once, then waits for
/// every one that started. A compile that cannot start is the error, once
/// the others have ended.
fn run_at_once(
    toolchain: &Toolchain,
    root: &Path,
    units: &[Unit],
    groups: &[&[String]],
) -> Result<Vec<ExitStatus>, NotStarted> {
    let mut started: Vec<Child> = Vec::new();
    let mut failed = None;
    for (unit, sources) in units.iter().zip(groups) {
        match start_compile(toolchain, root, unit, sources) {
            Ok(child) => started.push(child),
            Err(e) => {
                failed = Some(e);
                break;
            }
        }
    }
    let statuses: Vec<io::Result<ExitStatus>> = started.iter_mut().map(Child::wait).collect();
    if let Some(not_started) = failed {
        return Err(not_started);
    }
    statuses
        .into_iter()
        .collect::<io::Result<_>>()
        .map_err(|e| NotStarted::File(format!("cannot wait for the C++ compiler: {e}")))
}

/// Writes the unit of `sources` and starts compiling it, its output going
/// to the unit's log: a pipe that nobody reads until the end could fill up
/// and stop the compiler.
fn start_compile(
    toolchain: &Toolchain,
    root: &Path,
    unit: &Unit,
    sources: &[String],
) -> Result<Child, NotStarted> {
    let cannot = |what: &str, path: &Path, e: io::Error| {
        NotStarted::File(format!("cannot {what} {}: {e}", path.display()))
    };
    fs::write(&unit.text, units::text(sources)).map_err(|e| cannot("write", &unit.text, e))?;
    let log = File::create(&unit.log).map_err(|e| cannot("create", &unit.log, e))?;
    let log_copy = log.try_clone().map_err(|e| cannot("write", &unit.log, e))?;
    Command::new(&toolchain.compiler[0])
        .args(&toolchain.compiler[1..])
        .args(&toolchain.flags)
        .args(checks::expected_runtime_define(&toolchain.cxx_runtime))
        .arg("-I")
        .arg(root)
        .arg("-c")
        .arg(&unit.text)
        .arg("-o")
        .arg(&unit.object)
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
