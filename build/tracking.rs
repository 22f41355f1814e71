//! Decides whether the macro tells the compiler what it read. The API for
//! it, `proc_macro::tracked`, exists on nightly compilers only, behind
//! feature gates, and may still move; so the file of the macro that calls
//! it is compiled on its own, as a library, with the compiler that builds
//! the crate. Where it compiles, `trove_tracking` is set and the crate
//! compiles that same file; anywhere else (stable, beta, a nightly whose API
//! moved, flags that allow no features) the crate simply builds without it.

use std::env;
use std::path::Path;
use std::process::{Command, Stdio};

/// The calls into the API, relative to the package's root.
const CALLS: &str = "src/host/tracking/api.rs";
/// Set for the crate where the calls compile.
const CFG: &str = "trove_tracking";
/// Set for the check alone: it opens the feature gates, which only a crate
/// root may, in the file compiled as one.
const CHECK_CFG: &str = "trove_tracking_check";

/// Declares both cfgs, and sets `trove_tracking` when the calls compile.
pub fn enable_if_supported(root: &Path, out_dir: &Path) {
    println!("cargo:rerun-if-changed={CALLS}");
    println!("cargo:rustc-check-cfg=cfg({CFG})");
    println!("cargo:rustc-check-cfg=cfg({CHECK_CFG})");
    if calls_compile(&root.join(CALLS), out_dir) {
        println!("cargo:rustc-cfg={CFG}");
    }
}

fn calls_compile(calls: &Path, out_dir: &Path) -> bool {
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
    // Whether the calls compile is the question, not whether they pass
    // lints the flags may deny.
    command
        .args([
            "--edition=2021",
            "--crate-type=lib",
            "--crate-name=trove_tracking_check",
            "--cap-lints=allow",
        ])
        .args(["--cfg", CHECK_CFG])
        .args(["--emit=metadata", "--out-dir"])
        .arg(out_dir)
        .arg(calls)
        .args(encoded_rustflags())
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null());
    command.status().is_ok_and(|status| status.success())
}

/// The flags cargo passes to the crate's compiles, which may forbid
/// features (`-Zallow-features`) or cap what the check may use.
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
