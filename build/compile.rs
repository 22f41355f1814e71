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
use crate::platform;
use crate::toolchain::{Style, Toolchain};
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
    let object =
        |number: usize| out_dir.join(object_name(toolchain, &format!("trove_library_{number}")));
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
    let said = what_it_said(toolchain, output);
    if !output.status.success() {
        // The checks alone tell the compiler's fault from the library's.
        let bare = out_dir.join(object_name(toolchain, "trove_checks"));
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
    let mut command = compiler_command(toolchain);
    command
        .args(&toolchain.flags)
        .args(checks::expected_runtime_define(&toolchain.cxx_runtime));
    match toolchain.compiler_style {
        Style::Gnu => command
            .arg("-I")
            .arg(root)
            .arg("-c")
            .arg(unit)
            .arg("-o")
            .arg(object),
        Style::Msvc => command
            .arg("/I")
            .arg(root)
            .arg("/c")
            .arg(unit)
            .arg(joined("/Fo", object)),
    };
    command
}

/// The compiler with its leading words (a wrapper's, say), before any flag.
fn compiler_command(toolchain: &Toolchain) -> Command {
    let mut command = Command::new(&toolchain.compiler[0]);
    command.args(&toolchain.compiler[1..]);
    command
}

fn object_name(toolchain: &Toolchain, stem: &str) -> String {
    match toolchain.compiler_style {
        Style::Gnu => format!("{stem}.o"),
        Style::Msvc => format!("{stem}.obj"),
    }
}

/// `cl` takes an output path glued to its switch (`/Fo...`, `/OUT:...`).
fn joined(switch: &str, path: &Path) -> std::ffi::OsString {
    let mut argument = std::ffi::OsString::from(switch);
    argument.push(path);
    argument
}

/// What the compiler said about the unit. `cl` writes its diagnostics to
/// standard output, after a line that names the file it compiles.
fn what_it_said(toolchain: &Toolchain, output: &Output) -> String {
    let stderr = String::from_utf8_lossy(&output.stderr);
    if toolchain.compiler_style == Style::Gnu {
        return stderr.into_owned();
    }
    let stdout = String::from_utf8_lossy(&output.stdout);
    let mut stdout_lines = stdout.lines();
    let first = stdout_lines
        .next()
        .filter(|line| !line.trim().ends_with(".cpp"));
    let mut said = String::new();
    for line in first.into_iter().chain(stdout_lines).chain(stderr.lines()) {
        if !said.is_empty() {
            said.push('\n');
        }
        said.push_str(line);
    }
    said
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
    let mut command = Command::new(&toolchain.archiver);
    match toolchain.archiver_style {
        Style::Gnu => command.arg("crs").arg(archive).args(objects),
        Style::Msvc => command
            .arg("/nologo")
            .arg(joined("/OUT:", archive))
            .args(objects),
    };
    let output = command.output().unwrap_or_else(|e| {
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

/// The archive's file name as the platform's linker looks it up.
pub fn archive_file(archive_name: &str) -> String {
    if platform::is_msvc() {
        format!("{archive_name}.lib")
    } else {
        format!("lib{archive_name}.a")
    }
}

pub fn link(toolchain: &Toolchain, out_dir: &Path, archive_name: &str) {
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={archive_name}");
    let runtime = &toolchain.cxx_runtime;
    if runtime.is_empty() {
        return;
    }
    if !platform::is_windows_gnu() {
        println!("cargo:rustc-link-lib={runtime}");
        return;
    }
    // Into the macro itself: the compiler loads it with no MinGW directory
    // on its search path. The archive is where the compiler has it.
    link_statically(toolchain, runtime);
    // The posix thread model's libstdc++ calls winpthreads, which would
    // otherwise come as libwinpthread-1.dll.
    if runtime == "stdc++" && thread_model(toolchain).as_deref() == Some("posix") {
        link_statically(toolchain, "pthread");
    }
}

fn link_statically(toolchain: &Toolchain, library: &str) {
    if let Some(directory) = library_directory(toolchain, &format!("lib{library}.a")) {
        println!("cargo:rustc-link-search=native={}", directory.display());
    }
    println!("cargo:rustc-link-lib=static={library}");
}

/// The thread model that `g++ -v` reports ("posix", "win32", "mcf").
fn thread_model(toolchain: &Toolchain) -> Option<String> {
    let output = compiler_command(toolchain).arg("-v").output().ok()?;
    String::from_utf8_lossy(&output.stderr)
        .lines()
        .find_map(|line| line.strip_prefix("Thread model: "))
        .map(|model| model.trim().to_string())
}

/// The directory of the compiler's own `file`, as `-print-file-name` tells
/// it; nothing when the compiler does not know the file (it then prints the
/// bare name).
fn library_directory(toolchain: &Toolchain, file: &str) -> Option<PathBuf> {
    let output = compiler_command(toolchain)
        .args(&toolchain.flags)
        .arg(format!("-print-file-name={file}"))
        .output()
        .ok()?;
    let printed = PathBuf::from(String::from_utf8_lossy(&output.stdout).trim());
    let directory = printed.parent()?;
    (output.status.success() && !directory.as_os_str().is_empty()).then(|| directory.to_path_buf())
}
