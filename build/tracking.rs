//! Decides whether the macro tells the compiler what it read. The API for
//! it, `proc_macro::tracked`, exists on nightly compilers only, behind
//! feature gates, and may still move; so a small probe that calls it exactly
//! as the macro does is compiled with the compiler that builds the crate.
//! Where the probe compiles, `trove_tracking` is set; anywhere else (stable,
//! beta, a nightly whose API moved) the crate simply builds without it.

use std::env;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

/// The probe: the gates and the calls of src/host/tracking.rs.
const PROBE: &str = r#"
#![feature(proc_macro_tracked_path, proc_macro_tracked_env)]
extern crate proc_macro;
pub fn report(path: &str, name: &str) {
    let _: bool = proc_macro::is_available();
    proc_macro::tracked::path(path);
    let _: Result<String, std::env::VarError> = proc_macro::tracked::env_var(name);
}
"#;

const CFG: &str = "trove_tracking";

/// Declares the cfg, and sets it when the probe compiles.
pub fn enable_if_supported() {
    println!("cargo:rustc-check-cfg=cfg({CFG})");
    if probe_compiles() {
        println!("cargo:rustc-cfg={CFG}");
    }
}

fn probe_compiles() -> bool {
    let Some(out_dir) = env::var_os("OUT_DIR").map(PathBuf::from) else {
        return false;
    };
    let source = out_dir.join("tracking_probe.rs");
    if fs::write(&source, PROBE).is_err() {
        return false;
    }
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    // A wrapper such as a compiler cache runs the compiler the way the
    // crate's own compile will.
    let mut command = match env::var_os("RUSTC_WRAPPER").filter(|w| !w.is_empty()) {
        Some(wrapper) => {
            let mut command = Command::new(wrapper);
            command.arg(rustc);
            command
        }
        None => Command::new(rustc),
    };
    command
        .args([
            "--edition=2021",
            "--crate-type=lib",
            "--crate-name=trove_tracking_probe",
        ])
        .args(["--emit=metadata", "--out-dir"])
        .arg(&out_dir)
        .arg(&source)
        .args(encoded_rustflags())
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null());
    command.status().is_ok_and(|status| status.success())
}

/// The flags cargo passes to the crate's compiles, which may forbid
/// features (`-Zallow-features`) or cap what the probe may use.
fn encoded_rustflags() -> Vec<String> {
    env::var("CARGO_ENCODED_RUSTFLAGS")
        .map(|flags| {
            flags
                .split('\x1f')
                .filter(|flag| !flag.is_empty())
                .map(String::from)
                .collect()
        })
        .unwrap_or_default()
}
