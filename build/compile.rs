//! Compiling the library, archiving it and linking it. The library is one
//! translation unit that includes every source of the list: each source
//! parses the same standard headers, and parsing them once rather than once
//! per source is most of what a cold build of the macro costs. One compiler
//! runs, on the job cargo gave this script, so no jobserver token is taken.

use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

use crate::checks;
use crate::failure::fail;
use crate::toolchain::Toolchain;

/// Compiles the sources as one unit and returns its object. The unit opens
/// with the compiler checks, so a missing, too old or mismatched compiler
/// stops the build with one message that says what to install or set.
pub fn compile_library(
    toolchain: &Toolchain,
    root: &Path,
    out_dir: &Path,
    sources: &[String],
) -> PathBuf {
    let object = out_dir.join("trove_library.o");
    let output = compile_unit(
        toolchain,
        root,
        &out_dir.join("trove_library.cpp"),
        sources,
        &object,
    );
    let said = String::from_utf8_lossy(&output.stderr);
    if !output.status.success() {
        // The checks alone tell the compiler's fault from the library's.
        let bare = out_dir.join("trove_checks.o");
        let checks_pass = compile_unit(
            toolchain,
            root,
            &out_dir.join("trove_checks.cpp"),
            &[],
            &bare,
        )
        .status
        .success();
        checks::fail_compile(toolchain, &output.status, &said, checks_pass);
    }
    for line in said.lines() {
        println!("cargo:warning={line}");
    }
    object
}

/// Writes the unit of `sources` to `unit` and compiles it to `object`.
fn compile_unit(
    toolchain: &Toolchain,
    root: &Path,
    unit: &Path,
    sources: &[String],
    object: &Path,
) -> Output {
    fs::write(unit, unit_text(sources))
        .unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", unit.display())));
    Command::new(&toolchain.compiler[0])
        .args(&toolchain.compiler[1..])
        .args(&toolchain.flags)
        .args(checks::expected_runtime_define(&toolchain.cxx_runtime))
        .arg("-I")
        .arg(root)
        .arg("-c")
        .arg(unit)
        .arg("-o")
        .arg(object)
        .output()
        .unwrap_or_else(|e| checks::fail_cannot_run(toolchain, &e))
}

/// The unit: the checks, and inside them an `#include` of each source, by
/// its path below the repository root (which is on the include path).
fn unit_text(sources: &[String]) -> String {
    let mut text = String::from(checks::OPENING);
    for source in sources {
        text.push_str(&format!("#include \"{source}\"\n"));
    }
    text.push_str(checks::CLOSING);
    text
}

pub fn archive(toolchain: &Toolchain, archive: &Path, object: &Path) {
    // `ar` adds to an existing archive, so a member dropped from the list
    // would linger in it.
    if archive.exists() {
        fs::remove_file(archive)
            .unwrap_or_else(|e| fail(&format!("cannot remove {}: {e}", archive.display())));
    }
    let output = Command::new(&toolchain.archiver)
        .arg("crs")
        .arg(archive)
        .arg(object)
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
