//! Compiling the library, archiving it and linking it. The library is the
//! translation units of `src/units.txt`, each of which includes its sources
//! whole: the sources of a unit parse the same standard headers, and
//! parsing them once per unit rather than once per source is most of what a
//! cold build of the macro saves. The units compile at once as far as cargo
//! has jobs free (`build-script/units.rs`).

use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Output};

use crate::checks;
use crate::error::{Error, Result};
use crate::jobserver::Jobserver;
use crate::platform;
use crate::toolchain::{Style, Toolchain};
use crate::units::{self, Unit};

/// Compiles the units and returns their objects. Each unit opens with the
/// compiler checks, so a missing, too old or mismatched compiler stops the
/// build with one message that says what to install or set.
pub fn compile_library(
    toolchain: &Toolchain,
    root: &Path,
    out_dir: &Path,
    units: &[Unit],
    server: Option<&Jobserver>,
) -> Result<Vec<PathBuf>> {
    let object =
        |unit: &Unit| out_dir.join(object_name(toolchain, &format!("trove_{}", unit.name)));
    let start = |unit: &Unit, stdout: File, stderr: File| -> Result<Child> {
        let source = out_dir.join(format!("trove_{}.cpp", unit.name));
        // A unit's flags are spelt for GNU-style drivers, as the shared list is.
        let flags: &[String] = match toolchain.compiler_style {
            Style::Gnu => &unit.flags,
            Style::Msvc => &[],
        };
        let mut command = unit_command(
            toolchain,
            root,
            &source,
            &unit.sources,
            flags,
            &object(unit),
        )?;
        command.stdout(stdout).stderr(stderr);
        command
            .spawn()
            .map_err(|e| checks::cannot_run(toolchain, &e))
    };
    let outputs = units::compile_at_once(units, out_dir, server, start)?;
    for output in &outputs {
        report(toolchain, root, out_dir, output)?;
    }
    Ok(units.iter().map(object).collect())
}

/// Passes on what the compiler said about a unit: the build stops if it
/// failed, and its warnings are cargo's.
fn report(toolchain: &Toolchain, root: &Path, out_dir: &Path, output: &Output) -> Result<()> {
    let said = what_it_said(toolchain, output);
    if !output.status.success() {
        // The checks alone tell the compiler's fault from the library's.
        let bare = out_dir.join(object_name(toolchain, "trove_checks"));
        let checks = out_dir.join("trove_checks.cpp");
        let checks_pass = unit_command(toolchain, root, &checks, &[], &[], &bare)?
            .output()
            .map_err(|e| checks::cannot_run(toolchain, &e))?
            .status
            .success();
        return Err(checks::compile_failed(
            toolchain,
            &output.status,
            &said,
            checks_pass,
        ));
    }
    for line in said.lines() {
        println!("cargo:warning={line}");
    }
    Ok(())
}

/// Writes the unit of `sources` to `unit` and returns the command that
/// compiles it, with its own `flags` after everyone's, to `object`.
fn unit_command(
    toolchain: &Toolchain,
    root: &Path,
    unit: &Path,
    sources: &[String],
    flags: &[String],
    object: &Path,
) -> Result<Command> {
    fs::write(unit, unit_text(sources)).map_err(|e| Error::file("write", unit, e))?;
    let mut command = compiler_command(toolchain);
    command
        .args(&toolchain.flags)
        .args(flags)
        .args(&toolchain.user_flags)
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
    Ok(command)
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

pub fn archive(toolchain: &Toolchain, archive: &Path, objects: &[PathBuf]) -> Result<()> {
    // `ar` adds to an existing archive, so a member dropped from the list
    // would linger in it.
    if archive.exists() {
        fs::remove_file(archive).map_err(|e| Error::file("remove", archive, e))?;
    }
    let mut command = Command::new(&toolchain.archiver);
    match toolchain.archiver_style {
        Style::Gnu => command.arg("crs").arg(archive).args(objects),
        Style::Msvc => command
            .arg("/nologo")
            .arg(joined("/OUT:", archive))
            .args(objects),
    };
    let output = command.output().map_err(|e| {
        Error::new(format!(
            "cannot run the archiver `{}`: {e}",
            toolchain.archiver
        ))
    })?;
    if !output.status.success() {
        return Err(Error::new(format!(
            "`{}` could not archive the library:\n{}",
            toolchain.archiver,
            String::from_utf8_lossy(&output.stderr)
        )));
    }
    Ok(())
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
        .args(&toolchain.user_flags)
        .arg(format!("-print-file-name={file}"))
        .output()
        .ok()?;
    let printed = PathBuf::from(String::from_utf8_lossy(&output.stdout).trim());
    let directory = printed.parent()?;
    (output.status.success() && !directory.as_os_str().is_empty()).then(|| directory.to_path_buf())
}
