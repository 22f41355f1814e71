//! Compiling the sources, archiving the objects and linking the archive.
//! Compiles run at once up to cargo's job limit, each compiler beyond the
//! first holding a jobserver token while it runs.

use std::env;
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, ExitStatus, Stdio};
use std::thread;
use std::time::Duration;

use crate::failure::fail;
use crate::jobserver::{self, Token};
use crate::toolchain::Toolchain;

/// How long to wait for a token, or for a running compiler to end, before
/// looking at the others again.
const TICK: Duration = Duration::from_millis(10);

/// One compiler at work; its output goes to a file, since a pipe nobody
/// reads until the end could fill up and stop it.
struct Running<'a> {
    index: usize,
    child: Child,
    log: PathBuf,
    /// `None` for the compile that runs on this script's own job.
    token: Option<Token<'a>>,
}

/// Compiles every source and returns the objects in the order of the list.
/// Every failing compile has its output shown before the build stops.
pub fn compile_all(
    toolchain: &Toolchain,
    root: &Path,
    out_dir: &Path,
    sources: &[String],
) -> Vec<PathBuf> {
    let object_dir = out_dir.join("objects");
    fs::create_dir_all(&object_dir)
        .unwrap_or_else(|e| fail(&format!("cannot create {}: {e}", object_dir.display())));
    let objects: Vec<PathBuf> = sources
        .iter()
        .enumerate()
        .map(|(index, source)| object_dir.join(object_name(index, source)))
        .collect();

    let server = jobserver::from_environment();
    let limit = job_limit();
    let mut running: Vec<Running> = Vec::new();
    let mut next = 0;
    let mut failures = 0;
    while next < sources.len() || !running.is_empty() {
        failures += reap_finished(&mut running, sources);
        if next < sources.len() && running.len() < limit {
            let own_job_free = running.iter().all(|r| r.token.is_some());
            let token = match &server {
                _ if own_job_free => None,
                Some(server) => match server.try_acquire(TICK) {
                    Some(token) => Some(token),
                    None => continue,
                },
                None => None,
            };
            let log = object_dir.join(format!("{next}.log"));
            let command = compile_command(toolchain, root, &sources[next], &objects[next]);
            // A compiler that does not start gives its token back at once;
            // the others run to their end before the build stops.
            match spawn_logged(command, &log) {
                Ok(child) => running.push(Running {
                    index: next,
                    child,
                    log,
                    token,
                }),
                Err(message) => {
                    eprintln!("error: {message}");
                    failures += 1;
                }
            }
            next += 1;
        } else {
            thread::sleep(TICK);
        }
    }
    if failures > 0 {
        fail(&format!("{failures} C++ source(s) failed to compile"));
    }
    objects
}

/// Collects every compiler that has ended, reports what it said, and counts
/// the ones that failed. Dropping an entry gives its token back.
fn reap_finished(running: &mut Vec<Running>, sources: &[String]) -> usize {
    let mut failures = 0;
    let mut still = Vec::with_capacity(running.len());
    for mut job in running.drain(..) {
        match job.child.try_wait() {
            Ok(None) => still.push(job),
            Ok(Some(status)) => {
                failures += usize::from(!report(status, &job.log, &sources[job.index]))
            }
            Err(e) => fail(&format!(
                "cannot wait for the compiler of {}: {e}",
                sources[job.index]
            )),
        }
    }
    *running = still;
    failures
}

fn compile_command(toolchain: &Toolchain, root: &Path, source: &str, object: &Path) -> Command {
    let mut command = Command::new(&toolchain.compiler[0]);
    command
        .args(&toolchain.compiler[1..])
        .args(&toolchain.flags)
        .arg("-I")
        .arg(root)
        .arg("-c")
        .arg(root.join(source))
        .arg("-o")
        .arg(object);
    command
}

fn spawn_logged(mut command: Command, log: &Path) -> Result<Child, String> {
    let file = File::create(log).map_err(|e| format!("cannot create {}: {e}", log.display()))?;
    let copy = file
        .try_clone()
        .map_err(|e| format!("cannot write {}: {e}", log.display()))?;
    command
        .stdin(Stdio::null())
        .stdout(file)
        .stderr(copy)
        .spawn()
        .map_err(|e| format!("cannot run {command:?}: {e}"))
}

/// Passes a compiler's output on to cargo: as an error when it failed, as
/// warnings when it succeeded but still said something.
fn report(status: ExitStatus, log: &Path, what: &str) -> bool {
    let said = fs::read_to_string(log).unwrap_or_default();
    if status.success() {
        for line in said.lines() {
            println!("cargo:warning={what}: {line}");
        }
    } else {
        eprintln!("error: compiling {what} failed ({status}):\n{said}");
    }
    status.success()
}

/// "src/host/c_abi.cpp" at index 3 becomes "3-c_abi.o": the index keeps two
/// sources with the same file name apart.
fn object_name(index: usize, source: &str) -> String {
    let stem = Path::new(source)
        .file_stem()
        .and_then(|s| s.to_str())
        .unwrap_or("source");
    format!("{index}-{stem}.o")
}

/// Compilers at once: cargo's job limit, which the jobserver also keeps,
/// and the only limit where there is no jobserver.
fn job_limit() -> usize {
    let available = thread::available_parallelism().map_or(1, |n| n.get());
    env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(available)
        .max(1)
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
            "`{}` could not archive the objects:\n{}",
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
