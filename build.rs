//! Compiles the macro's C++ library into a static archive and links it, with
//! the C++ runtime, into the proc-macro crate. The list of sources is the one
//! CMake reads too, `src/sources.txt`; no crate from a registry is involved.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{exit, Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;

#[path = "build/tracking.rs"]
mod tracking;

const SOURCE_LIST: &str = "src/sources.txt";
const ARCHIVE_NAME: &str = "trove_core";

fn main() {
    let root =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));

    let sources = read_source_list(&root);
    announce_inputs(&root, &sources);

    let objects = compile_all(&root, &out_dir, &sources);
    let archive = out_dir.join(format!("lib{ARCHIVE_NAME}.a"));
    archive_objects(&archive, &objects);

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={ARCHIVE_NAME}");
    println!("cargo:rustc-link-lib=stdc++");
    tracking::enable_if_supported();
}

/// The non-comment, non-blank lines of the source list, as paths relative to
/// the repository root.
fn read_source_list(root: &Path) -> Vec<String> {
    let list = root.join(SOURCE_LIST);
    let text = fs::read_to_string(&list)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", list.display())));
    text.lines()
        .map(str::trim)
        .filter(|line| !line.is_empty() && !line.starts_with('#'))
        .map(String::from)
        .collect()
}

/// Tells cargo what this script read, so that an edit to any C++ file or to
/// the compiler settings rebuilds the archive, and nothing else does.
fn announce_inputs(root: &Path, sources: &[String]) {
    println!("cargo:rerun-if-changed={SOURCE_LIST}");
    for source in sources {
        println!("cargo:rerun-if-changed={source}");
    }
    let mut headers = Vec::new();
    collect_headers(&root.join("src"), &mut headers);
    headers.sort();
    for header in headers {
        let relative = header.strip_prefix(root).unwrap_or(&header);
        println!("cargo:rerun-if-changed={}", relative.display());
    }
    for variable in ["CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={variable}");
    }
}

fn collect_headers(dir: &Path, headers: &mut Vec<PathBuf>) {
    let entries =
        fs::read_dir(dir).unwrap_or_else(|e| fail(&format!("cannot list {}: {e}", dir.display())));
    for entry in entries {
        let entry = entry.unwrap_or_else(|e| fail(&format!("cannot list {}: {e}", dir.display())));
        let path = entry.path();
        let is_dir = entry.file_type().map(|t| t.is_dir()).unwrap_or(false);
        if is_dir {
            collect_headers(&path, headers);
        } else if path.extension().is_some_and(|ext| ext == "h") {
            headers.push(path);
        }
    }
}

/// Compiles every source on a pool of threads and returns the objects in the
/// order of the list. Every failing compile has its output shown before the
/// build stops.
fn compile_all(root: &Path, out_dir: &Path, sources: &[String]) -> Vec<PathBuf> {
    let object_dir = out_dir.join("objects");
    fs::create_dir_all(&object_dir)
        .unwrap_or_else(|e| fail(&format!("cannot create {}: {e}", object_dir.display())));
    let objects: Vec<PathBuf> = sources
        .iter()
        .enumerate()
        .map(|(index, source)| object_dir.join(object_name(index, source)))
        .collect();

    let compiler = compiler_command();
    let extra_flags = split_flags("CXXFLAGS");
    let next = AtomicUsize::new(0);
    let failed = AtomicUsize::new(0);
    thread::scope(|scope| {
        for _ in 0..worker_count(sources.len()) {
            scope.spawn(|| loop {
                let index = next.fetch_add(1, Ordering::Relaxed);
                let Some(source) = sources.get(index) else {
                    break;
                };
                let mut command = Command::new(&compiler[0]);
                command
                    .args(&compiler[1..])
                    .args(["-std=c++20", "-fPIC", "-O2"])
                    .arg("-I")
                    .arg(root)
                    .args(&extra_flags)
                    .arg("-c")
                    .arg(root.join(source))
                    .arg("-o")
                    .arg(&objects[index]);
                if !run_and_report(&mut command, source) {
                    failed.fetch_add(1, Ordering::Relaxed);
                }
            });
        }
    });
    let failures = failed.load(Ordering::Relaxed);
    if failures > 0 {
        fail(&format!("{failures} C++ source(s) failed to compile"));
    }
    objects
}

/// `$CXX`, or else `c++`, as a program and its leading arguments: a value
/// like `ccache c++` names a wrapper and the compiler it runs.
fn compiler_command() -> Vec<String> {
    let words = split_flags("CXX");
    if words.is_empty() {
        vec!["c++".to_string()]
    } else {
        words
    }
}

/// "src/host/token.cpp" at index 3 becomes "3-token.o": the index keeps two
/// sources with the same file name apart.
fn object_name(index: usize, source: &str) -> String {
    let stem = Path::new(source)
        .file_stem()
        .and_then(|s| s.to_str())
        .unwrap_or("source");
    format!("{index}-{stem}.o")
}

/// Threads to compile with: no more than the machine has, than cargo's job
/// limit allows, or than there are sources.
fn worker_count(sources: usize) -> usize {
    let available = thread::available_parallelism()
        .map(|n| n.get())
        .unwrap_or(1);
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(available);
    available.min(jobs).min(sources).max(1)
}

fn split_flags(variable: &str) -> Vec<String> {
    env::var(variable)
        .map(|flags| flags.split_whitespace().map(String::from).collect())
        .unwrap_or_default()
}

fn archive_objects(archive: &Path, objects: &[PathBuf]) {
    // `ar` adds to an existing archive, so a member dropped from the list
    // would linger in it.
    if archive.exists() {
        fs::remove_file(archive)
            .unwrap_or_else(|e| fail(&format!("cannot remove {}: {e}", archive.display())));
    }
    let archiver = env::var_os("AR").unwrap_or_else(|| OsString::from("ar"));
    let mut command = Command::new(archiver);
    command.arg("crs").arg(archive).args(objects);
    if !run_and_report(&mut command, "the archive") {
        fail("archiving the C++ objects failed");
    }
}

/// Runs `command`; its diagnostics are passed on to cargo, as errors when it
/// failed and as warnings when it succeeded but still said something.
fn run_and_report(command: &mut Command, what: &str) -> bool {
    let output: Output = match command.output() {
        Ok(output) => output,
        Err(e) => {
            eprintln!("cannot run {command:?} for {what}: {e}");
            return false;
        }
    };
    let diagnostics = String::from_utf8_lossy(&output.stderr);
    let stdout = String::from_utf8_lossy(&output.stdout);
    if output.status.success() {
        for line in stdout.lines().chain(diagnostics.lines()) {
            println!("cargo:warning={what}: {line}");
        }
        return true;
    }
    eprintln!("error: {command:?} failed ({})", output.status);
    eprint!("{stdout}{diagnostics}");
    false
}

fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    exit(1)
}
