//! Decides whether the macro tells the compiler what it read. The API for
//! it, `proc_macro::tracked`, exists on nightly compilers only, behind
//! feature gates, and may still move; so the file of the macro that calls
//! it is compiled on its own, as a library, with the compiler that builds
//! the crate. Where it compiles, `trove_tracking` is set and the crate
//! compiles that same file; anywhere else (stable, beta, a nightly whose API
//! moved, flags that allow no features) the crate simply builds without it.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::Path;
use std::process::{Command, Stdio};

/// The calls into the API, relative to the package's root.
const CALLS: &str = "src/host/tracking/api.rs";
/// Set for the crate where the calls compile.
const CFG: &str = "trove_tracking";
/// Set for the check alone: it opens the feature gates, which only a crate
/// root may, in the file compiled as one.
const CHECK_CFG: &str = "trove_tracking_check";

/// Declares the cfgs, sets `trove_tracking` when the calls compile, and
/// `trove_tracking_directories` when directories may be reported too.
pub fn enable_if_supported(root: &Path, out_dir: &Path) {
    println!("cargo:rerun-if-changed={CALLS}");
    println!("cargo:rustc-check-cfg=cfg({CFG})");
    println!("cargo:rustc-check-cfg=cfg({CHECK_CFG})");
    println!("cargo:rustc-check-cfg=cfg({DIRECTORIES_CFG})");
    if calls_compile(&root.join(CALLS), out_dir) {
        println!("cargo:rustc-cfg={CFG}");
        if directories_trackable(out_dir) {
            println!("cargo:rustc-cfg={DIRECTORIES_CFG}");
        }
    }
}

fn calls_compile(calls: &Path, out_dir: &Path) -> bool {
    // A wrapper such as a compiler cache runs the compiler the way the
    // crate's own compile will.
    let mut command = rustc_command(true);
    // Whether the calls compile is the question, not whether they pass
    // lints the flags may deny.
    args(
        &mut command,
        &[
            "--edition=2021",
            "--crate-type=lib",
            "--crate-name=trove_tracking_check",
            "--cap-lints=allow",
            "--cfg",
            CHECK_CFG,
            "--emit=metadata",
            "--out-dir",
        ],
    );
    command.arg(out_dir.as_os_str()).arg(calls.as_os_str());
    quietly_succeeds(command) == Some(true)
}

fn args(command: &mut Command, words: &[&str]) {
    for word in words {
        command.arg(*word);
    }
}

/// The compiler, through the wrapper that cargo uses, if asked and if any.
fn rustc_command(wrapped: bool) -> Command {
    let rustc = match env::var_os("RUSTC") {
        Some(rustc) => rustc,
        None => OsString::from("rustc"),
    };
    match wrapper() {
        Some(wrapper) if wrapped => {
            let mut command = Command::new(wrapper.as_os_str());
            command.arg(rustc.as_os_str());
            command
        }
        _ => Command::new(rustc.as_os_str()),
    }
}

fn wrapper() -> Option<OsString> {
    match env::var_os("RUSTC_WRAPPER") {
        Some(wrapper) if !wrapper.is_empty() => Some(wrapper),
        _ => None,
    }
}

/// Runs a check's or probe's compile with the crate's flags and no output;
/// whether it succeeded, or `None` where it could not be started.
fn quietly_succeeds(mut command: Command) -> Option<bool> {
    // The flags cargo passes to the crate's compiles, which may forbid
    // features (`-Zallow-features`) or cap what the check may use.
    if let Ok(flags) = env::var("CARGO_ENCODED_RUSTFLAGS") {
        for flag in flags.split('\x1f') {
            if !flag.is_empty() {
                command.arg(flag);
            }
        }
    }
    command
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null());
    match command.status() {
        Ok(status) => Some(status.success()),
        Err(_) => None,
    }
}

// ---- Whether directories may be reported too ----
//
// A directory named to the compiler lands in the dep-info file of the crate
// that calls the macro. Cargo checks it by scanning it, but a compiler cache
// that hashes what dep-info lists and cannot read a directory (sccache before
// it learned to) fails that crate's compile. So where cargo runs the compiler
// through a wrapper, one such compile is tried through it first; where it
// fails, only variables and inline files are reported. TROVE_TRACK_DIRECTORIES=0
// turns directories off without asking.

const DIRECTORIES_CFG: &str = "trove_tracking_directories";
const DIRECTORIES_SWITCH: &str = "TROVE_TRACK_DIRECTORIES";

/// A macro that names one directory to the compiler, as the real one does:
/// the directory's path, quoted, goes between the two halves.
const MACRO_HEAD: &str = r#"
#![feature(proc_macro_tracked_path)]
extern crate proc_macro;
#[proc_macro]
pub fn track(_: proc_macro::TokenStream) -> proc_macro::TokenStream {
    proc_macro::tracked::path("#;
const MACRO_TAIL: &str = r#");
    proc_macro::TokenStream::new()
}
"#;

fn directories_trackable(out_dir: &Path) -> bool {
    println!("cargo:rerun-if-env-changed={DIRECTORIES_SWITCH}");
    println!("cargo:rerun-if-env-changed=RUSTC_WRAPPER");
    if env::var_os(DIRECTORIES_SWITCH) == Some(OsString::from("0")) {
        return false;
    }
    wrapper().is_none() || wrapper_takes_a_directory(out_dir) == Some(true)
}

/// Compiles a crate whose dep-info names a directory through the wrapper;
/// `None` where the probe could not even be set up.
fn wrapper_takes_a_directory(out_dir: &Path) -> Option<bool> {
    let dir = out_dir.join("directory_probe");
    let tracked = dir.join("tracked");
    fs::create_dir_all(&tracked).ok()?;
    let source = format!("{MACRO_HEAD}{:?}{MACRO_TAIL}", tracked.to_str()?);
    let user = "trove_directory_probe::track!();\n";
    fs::write(dir.join("probe_macro.rs").as_path(), source.as_str()).ok()?;
    fs::write(dir.join("probe_user.rs").as_path(), user).ok()?;
    let mut build_macro = rustc_command(false);
    args(
        &mut build_macro,
        &[
            "--edition=2021",
            "--crate-type=proc-macro",
            "--crate-name=trove_directory_probe",
            "--out-dir",
        ],
    );
    build_macro
        .arg(dir.as_os_str())
        .arg(dir.join("probe_macro.rs").as_os_str());
    if !quietly_succeeds(build_macro)? {
        return None;
    }
    let library = dir.join(format!(
        "{}trove_directory_probe{}",
        env::consts::DLL_PREFIX,
        env::consts::DLL_SUFFIX
    ));
    let mut extern_arg = OsString::from("trove_directory_probe=");
    extern_arg.push(&library);
    // The arguments of a library compile as cargo gives them, which a cache
    // takes as one it may serve.
    let mut build_user = rustc_command(true);
    args(
        &mut build_user,
        &[
            "--crate-name",
            "trove_directory_probe_user",
            "--edition=2021",
        ],
    );
    build_user.arg(dir.join("probe_user.rs").as_os_str());
    args(
        &mut build_user,
        &[
            "--crate-type",
            "lib",
            "--emit=dep-info,metadata,link",
            "--out-dir",
        ],
    );
    build_user
        .arg(dir.as_os_str())
        .arg("--extern")
        .arg(extern_arg.as_os_str());
    quietly_succeeds(build_user)
}
