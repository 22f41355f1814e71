//! Compiling the library, archiving it and linking it. The library is one
//! translation unit that includes every source of the list: each source
//! parses the same standard headers, and parsing them once rather than once
//! per source is most of what a cold build of the macro costs. Where cargo
//! has a job free, the list is cut in two units compiled at once
//! (`build/units.rs`).

use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

use crate::checks;
use crate::failure::fail;
use crate::toolchain::Toolchain;
use crate::units;

/// Compiles the sources and returns the objects. Each unit opens with the
/// compiler checks, so a missing, too old or mismatched compiler stops the
/// build with one message that says what to install or set.
pub fn compile_library(
    toolchain: &Toolchain,
    root: &Path,
    out_dir: &Path,
    sources: &[String],
) -> Vec<PathBuf> {
    let object = |number: usize| out_dir.join(format!("trove_library_{number}.o"));
    let outputs = units::compile_at_once(sources, out_dir, |number, sources| {
        let unit = out_dir.join(format!("trove_library_{number}.cpp"));
        unit_command(toolchain, root, &unit, sources, &object(number))
    })
    .unwrap_or_else(|e| checks::fail_cannot_run(toolchain, &e));
    let mut objects = Vec::new();
    for (number, output) in outputs.iter().enumerate() {
        report(toolchain, root, out_dir, output);
        objects.push(object(number));
    }
    objects
}

/// Passes on what the compiler said about a unit: the build stops if it
/// failed, and its warnings are cargo's.
fn report(toolchain: &Toolchain, root: &Path, out_dir: &Path, output: &Output) {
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
}

/// Writes the unit of `sources` to `unit` and compiles it to `object`.
fn compile_unit(
    toolchain: &Toolchain,
    root: &Path,
    unit: &Path,
    sources: &[String],
    object: &Path,
) -> Output {
    unit_command(toolchain, root, unit, sources, object)
        .output()
        .unwrap_or_else(|e| checks::fail_cannot_run(toolchain, &e))
}

/// Writes the unit of `sources` to `unit` and returns the command that
/// compiles it to `object`.
fn unit_command(
    toolchain: &Toolchain,
    root: &Path,
    unit: &Path,
    sources: &[String],
    object: &Path,
) -> Command {
    fs::write(unit, unit_text(sources))
        .unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", unit.display())));
    let mut command = Command::new(&toolchain.compiler[0]);
    command
        .args(&toolchain.compiler[1..])
        .args(&toolchain.flags)
        .args(checks::expected_runtime_define(&toolchain.cxx_runtime))
        .arg("-I")
        .arg(root)
        .arg("-c")
        .arg(unit)
        .arg("-o")
        .arg(object);
    command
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
