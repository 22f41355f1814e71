//! The one way the tests run programs, and the harness of the end-to-end
//! tests: it builds the runtime crate and the macro once per test binary,
//! then compiles each test program with rustc directly against those
//! artifacts, so a program costs one rustc run and a program that must not
//! compile costs one metadata-only run.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::panic::{self, AssertUnwindSafe};
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::OnceLock;
use std::thread;

/// Where the harness keeps its scratch project and the target directory of
/// that project's build: inside the workspace's own target directory.
const SCRATCH: &str = concat!(env!("CARGO_TARGET_TMPDIR"), "/trove-e2e");
const RUNTIME_DIR: &str = env!("CARGO_MANIFEST_DIR");

/// The built `trove` and `trove_macros` crates that test programs link to.
pub struct Artifacts {
    trove_rlib: PathBuf,
    macros_dylib: PathBuf,
    deps_dir: PathBuf,
}

/// Builds the runtime crate and the macro (with its test-only token picture) on the
/// first call; later calls in the same test binary reuse the build.
pub fn artifacts() -> &'static Artifacts {
    static BUILT: OnceLock<Artifacts> = OnceLock::new();
    BUILT.get_or_init(|| build_artifacts(&[]))
}

/// The same, with the runtime crate's feature `live` on: `trove::source!`
/// then reads its tree at run time.
pub fn live_artifacts() -> &'static Artifacts {
    static BUILT: OnceLock<Artifacts> = OnceLock::new();
    BUILT.get_or_init(|| build_artifacts(&["live"]))
}

/// The same, with the feature `respond` on: the module `trove::respond`.
pub fn respond_artifacts() -> &'static Artifacts {
    static BUILT: OnceLock<Artifacts> = OnceLock::new();
    BUILT.get_or_init(|| build_artifacts(&["respond"]))
}

/// Each set of features gets a scratch project of its own, so that builds of
/// the two sets never undo each other; they share the target directory, and
/// so the macro's build.
fn build_artifacts(features: &[&str]) -> Artifacts {
    let label = if features.is_empty() {
        String::new()
    } else {
        format!("-{}", features.join("-"))
    };
    let project = Path::new(SCRATCH).join(format!("project{label}"));
    fs::create_dir_all(&project).expect("create the scratch project");
    let macros = macro_crate_dir();
    // The patches matter when this crate comes from its package, whose
    // dependencies name a registry; here they name the crates that this
    // crate's own build resolved to, so both sides are the same.
    let manifest = format!(
        "[package]\nname = \"trove-e2e-deps\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\
         publish = false\n\n[lib]\npath = \"lib.rs\"\n\n[dependencies]\n\
         trove = {{ path = {runtime:?}, features = {features:?} }}\n\
         trove-macros = {{ path = {macros:?}, features = [\"token-picture\"] }}\n\n\
         {patches}\n\
         # Not a member of the repository's workspace.\n[workspace]\n",
        runtime = RUNTIME_DIR,
        features = features,
        macros = macros.to_str().expect("the macro crate's path is UTF-8"),
        patches = patches(),
    );
    write_if_changed(&project.join("Cargo.toml"), &manifest);
    write_if_changed(&project.join("lib.rs"), "");

    let output = cargo()
        .current_dir(&project)
        .args([
            "build",
            "--offline",
            "--message-format=json-render-diagnostics",
        ])
        .arg("--target-dir")
        .arg(Path::new(SCRATCH).join("target"))
        .output()
        .expect("run cargo for the scratch project");
    let messages = String::from_utf8_lossy(&output.stdout);
    assert!(
        output.status.success(),
        "building the runtime crate and the macro failed:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );

    let trove_rlib = artifact_of(&messages, "trove", ".rlib");
    let macros_dylib = artifact_of(&messages, "trove_macros", ".so");
    let deps_dir = trove_rlib
        .parent()
        .expect("the rlib is in a directory")
        .to_path_buf();
    Artifacts {
        trove_rlib,
        macros_dylib,
        deps_dir,
    }
}

fn cargo() -> Command {
    Command::new(env::var_os("CARGO").unwrap_or_else(|| OsString::from("cargo")))
}

/// The directory of the `trove-macros` that this crate depends on, as cargo
/// resolved it: the repository's root in a checkout, or wherever a
/// `[patch]` points when this crate's package is tested on its own. Asked of
/// cargo once per test binary.
pub fn macro_crate_dir() -> &'static Path {
    static DIR: OnceLock<PathBuf> = OnceLock::new();
    DIR.get_or_init(|| dependency_dir("trove-macros"))
}

/// The directory of the `trove-core` that this crate depends on, found as
/// `macro_crate_dir` finds the macro's.
pub fn core_crate_dir() -> &'static Path {
    static DIR: OnceLock<PathBuf> = OnceLock::new();
    DIR.get_or_init(|| dependency_dir("trove-core"))
}

/// The `[patch.crates-io]` table of a scratch crate that depends on this
/// one: a package of this crate names its two dependencies by registry,
/// and they resolve to the same crates this crate's own build did.
pub fn patches() -> String {
    format!(
        "[patch.crates-io]\ntrove-macros = {{ path = {:?} }}\ntrove-core = {{ path = {:?} }}\n",
        macro_crate_dir().display().to_string(),
        core_crate_dir().display().to_string()
    )
}

fn dependency_dir(name: &str) -> PathBuf {
    let output = run(cargo()
        .current_dir(RUNTIME_DIR)
        .args(["pkgid", "--offline", name]));
    let id = String::from_utf8_lossy(&output.stdout);
    assert!(
        output.status.success(),
        "cargo cannot name {name}:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
    // `path+file:///some/dir#trove-macros@0.1.0`, the path percent-encoded.
    let path = id
        .trim()
        .strip_prefix("path+file://")
        .and_then(|rest| rest.split('#').next())
        .unwrap_or_else(|| panic!("{name} is not a local crate: {id}"));
    PathBuf::from(percent_decoded(path))
}

fn percent_decoded(text: &str) -> String {
    let bytes = text.as_bytes();
    let mut out = Vec::with_capacity(bytes.len());
    let mut i = 0;
    while i < bytes.len() {
        let hex = bytes
            .get(i + 1..i + 3)
            .and_then(|h| std::str::from_utf8(h).ok());
        match hex.and_then(|h| u8::from_str_radix(h, 16).ok()) {
            Some(byte) if bytes[i] == b'%' => {
                out.push(byte);
                i += 3;
            }
            _ => {
                out.push(bytes[i]);
                i += 1;
            }
        }
    }
    String::from_utf8(out).expect("the macro crate's path is UTF-8")
}

fn write_if_changed(path: &Path, contents: &str) {
    // Rewriting an unchanged manifest would make cargo look at it again.
    if fs::read_to_string(path).ok().as_deref() != Some(contents) {
        fs::write(path, contents).unwrap_or_else(|e| panic!("write {}: {e}", path.display()));
    }
}

/// The file ending in `suffix` that cargo's JSON messages name for the
/// library target `target`.
fn artifact_of(messages: &str, target: &str, suffix: &str) -> PathBuf {
    let name_field = format!("\"name\":\"{target}\"");
    messages
        .lines()
        .filter(|line| line.contains("\"reason\":\"compiler-artifact\""))
        .filter(|line| {
            line.split_once("\"target\":{")
                .and_then(|(_, rest)| rest.split_once('}'))
                .is_some_and(|(fields, _)| fields.contains(&name_field))
        })
        .flat_map(json_filenames)
        .find(|file| file.ends_with(suffix))
        .map(PathBuf::from)
        .unwrap_or_else(|| panic!("cargo reported no {suffix} for {target}:\n{messages}"))
}

/// The strings of the `"filenames"` array of one JSON message. Paths here
/// hold no quote, so only the escaped backslash needs undoing.
fn json_filenames(line: &str) -> Vec<String> {
    let Some((_, rest)) = line.split_once("\"filenames\":[") else {
        return Vec::new();
    };
    let list = rest.split(']').next().unwrap_or("");
    list.split(',')
        .map(|item| item.trim().trim_matches('"').replace("\\\\", "\\"))
        .filter(|item| !item.is_empty())
        .collect()
}

/// What to do with a test program.
#[derive(Clone, Copy, PartialEq, Eq)]
pub enum Goal {
    /// Build an executable.
    Executable,
    /// Check only: stop after the crate's metadata, which is as far as
    /// rustc needs to go to expand the macro and report what went wrong.
    Check,
}

/// One rustc run over the program `source`, written to `dir/name.rs`.
pub struct Program<'a> {
    pub dir: &'a Path,
    pub name: &'a str,
    pub source: &'a str,
    pub goal: Goal,
    /// Environment for the compiler: variables to set, and to remove.
    pub env: &'a [(&'a str, &'a str)],
    pub env_remove: &'a [&'a str],
    /// The compiler's working directory, against which relative roots go.
    pub cwd: &'a Path,
}

impl Program<'_> {
    /// The rustc command for this program; not yet run.
    pub fn command(&self) -> Command {
        self.command_with(artifacts())
    }

    /// The rustc command for this program against the crates `built`.
    pub fn command_with(&self, built: &Artifacts) -> Command {
        let source_path = self.dir.join(format!("{}.rs", self.name));
        fs::write(&source_path, self.source).expect("write the test program");
        let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
        let mut command = Command::new(rustc);
        command
            .current_dir(self.cwd)
            .args([
                "--edition",
                "2021",
                "--crate-name",
                self.name,
                "-A",
                "warnings",
            ])
            .arg(&source_path)
            .arg("--extern")
            .arg(extern_arg("trove", &built.trove_rlib))
            .arg("--extern")
            .arg(extern_arg("trove_macros", &built.macros_dylib))
            .arg("-L")
            .arg(extern_arg("dependency", &built.deps_dir));
        match self.goal {
            Goal::Executable => command
                .args(["--crate-type", "bin", "-C", "debuginfo=0", "-o"])
                .arg(self.executable()),
            Goal::Check => command
                .args(["--crate-type", "lib", "--emit=metadata", "-o"])
                .arg(self.dir.join(format!("lib{}.rmeta", self.name))),
        };
        for (name, value) in self.env {
            command.env(name, value);
        }
        for name in self.env_remove {
            command.env_remove(name);
        }
        command
    }

    pub fn executable(&self) -> PathBuf {
        self.dir.join(self.name)
    }
}

fn extern_arg(name: &str, path: &Path) -> OsString {
    let mut arg = OsString::from(format!("{name}="));
    arg.push(path);
    arg
}

/// Runs `command` to the end and returns what it printed.
pub fn run(command: &mut Command) -> Output {
    command
        .output()
        .unwrap_or_else(|e| panic!("cannot run {command:?}: {e}"))
}

/// Compiles the program and runs it; its standard output.
pub fn build_and_run(program: &Program<'_>) -> String {
    build_and_run_with(program, artifacts())
}

/// Compiles the program against the crates `built` and runs it; its
/// standard output.
pub fn build_and_run_with(program: &Program<'_>, built: &Artifacts) -> String {
    let built = run(&mut program.command_with(built));
    assert!(
        built.status.success(),
        "{} did not compile:\n{}",
        program.name,
        String::from_utf8_lossy(&built.stderr)
    );
    let ran = run(&mut Command::new(program.executable()));
    assert!(
        ran.status.success(),
        "{} failed when run:\n{}",
        program.name,
        String::from_utf8_lossy(&ran.stderr)
    );
    String::from_utf8(ran.stdout).expect("the program prints UTF-8")
}

/// Checks that rustc refused `output`'s program with exactly one failed
/// `trove!` call whose message is `message`.
pub fn assert_refused(name: &str, output: &Output, message: &str) {
    assert_eq!(
        refusal(name, output),
        message,
        "{name}: the message of the failed call"
    );
}

/// The message of the one failed macro call that made rustc refuse
/// `output`'s program.
pub fn refusal(name: &str, output: &Output) -> String {
    let diagnostics = String::from_utf8_lossy(&output.stderr);
    assert!(
        !output.status.success(),
        "{name} compiled but must not:\n{diagnostics}"
    );
    let panics = diagnostics.matches("error: proc macro panicked").count();
    let messages: Vec<&str> = diagnostics
        .lines()
        .filter_map(|line| line.trim_start().strip_prefix("= help: message: "))
        .collect();
    assert!(
        panics == 1 && messages.len() == 1,
        "{name}: expected one failed call, rustc said:\n{diagnostics}"
    );
    messages[0].to_string()
}

/// What rustc said went wrong: each error's message and the line and column
/// it points at. A macro that panicked is reported at the call, with its
/// message in a note.
pub fn errors_of(diagnostics: &str) -> Vec<(String, usize, usize)> {
    let lines: Vec<&str> = diagnostics.lines().collect();
    let mut errors = Vec::new();
    for (i, line) in lines.iter().enumerate() {
        let Some(message) = line.strip_prefix("error: ") else {
            continue;
        };
        let Some(location) = lines
            .get(i + 1)
            .and_then(|next| next.trim_start().strip_prefix("--> "))
        else {
            continue;
        };
        let mut parts = location.rsplitn(3, ':');
        let column = parts.next().and_then(|c| c.parse().ok()).unwrap_or(0);
        let line_number = parts.next().and_then(|l| l.parse().ok()).unwrap_or(0);
        let message = if message == "proc macro panicked" {
            lines[i..]
                .iter()
                .find_map(|l| l.trim_start().strip_prefix("= help: message: "))
                .unwrap_or(message)
        } else {
            message
        };
        errors.push((message.to_string(), line_number, column));
    }
    errors
}

/// Checks that rustc refuses the program `source` (checked in `dir`, where it
/// is written as `name.rs`) with exactly the `expected` errors of
/// `errors_of`, in order.
pub fn assert_errors(dir: &Path, name: &str, source: &str, expected: &[(String, usize, usize)]) {
    let program = Program {
        dir,
        name,
        source,
        goal: Goal::Check,
        env: &[],
        env_remove: &[],
        cwd: dir,
    };
    let output = run(&mut program.command());
    let diagnostics = String::from_utf8_lossy(&output.stderr);
    assert!(!output.status.success(), "{name} compiled:\n{diagnostics}");
    assert_eq!(
        errors_of(&diagnostics),
        expected,
        "rustc said:\n{diagnostics}"
    );
}

/// Runs `check` for every case on a few threads, since compilers are slow to
/// start and the cases are independent. Every case runs even when an earlier
/// one fails; each failure is reported, then the test fails.
pub fn for_each_parallel<T: Sync>(cases: &[T], check: impl Fn(&T) + Sync) {
    let threads = thread::available_parallelism()
        .map_or(2, |n| n.get())
        .min(8);
    let next = AtomicUsize::new(0);
    let failures = AtomicUsize::new(0);
    thread::scope(|scope| {
        for _ in 0..threads {
            scope.spawn(|| {
                while let Some(case) = cases.get(next.fetch_add(1, Ordering::Relaxed)) {
                    if panic::catch_unwind(AssertUnwindSafe(|| check(case))).is_err() {
                        failures.fetch_add(1, Ordering::Relaxed);
                    }
                }
            });
        }
    });
    let failed = failures.load(Ordering::Relaxed);
    assert!(
        failed == 0,
        "{failed} of {} cases failed; see above",
        cases.len()
    );
}
