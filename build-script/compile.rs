//! Compiling the library, archiving it and linking it. The library is the
//! translation units of `src/units.txt`, each of which includes its sources
//! whole: the sources of a unit parse the same standard headers, and
//! parsing them once per unit rather than once per source is most of what a
//! cold build of the macro saves. The units compile at once as far as cargo
//! has jobs free (`build-script/units.rs`).

use std::ffi::OsString;
use std::fs::File;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Output};

use crate::checks;
use crate::error::{self, Error, Result};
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
    let start = |unit: &Unit, stdout: File, stderr: File| -> Result<Child> {
        let source = out_dir.join(format!("trove_{}.cpp", unit.name));
        // A unit's flags are spelt for GNU-style drivers, as the shared list is.
        let flags: &[String] = match toolchain.compiler_style {
            Style::Gnu => &unit.flags,
            Style::Msvc => &[],
        };
        let object = unit_object(toolchain, out_dir, unit);
        let mut command = unit_command(toolchain, root, &source, &unit.sources, flags, &object)?;
        command.stdout(stdout).stderr(stderr);
        match command.spawn() {
            Ok(child) => Ok(child),
            Err(e) => Err(checks::cannot_run(toolchain, &e)),
        }
    };
    let outputs = units::compile_at_once(units, out_dir, server, &start)?;
    for output in &outputs {
        report(toolchain, root, out_dir, output)?;
    }
    let mut objects = Vec::new();
    for unit in units {
        objects.push(unit_object(toolchain, out_dir, unit));
    }
    Ok(objects)
}

fn unit_object(toolchain: &Toolchain, out_dir: &Path, unit: &Unit) -> PathBuf {
    out_dir.join(object_name(toolchain, &format!("trove_{}", unit.name)))
}

/// Passes on what the compiler said about a unit: the build stops if it
/// failed, and its warnings are cargo's.
fn report(toolchain: &Toolchain, root: &Path, out_dir: &Path, output: &Output) -> Result<()> {
    let said = what_it_said(toolchain, output);
    if !output.status.success() {
        // The checks alone tell the compiler's fault from the library's.
        let bare = out_dir.join(object_name(toolchain, "trove_checks"));
        let checks = out_dir.join("trove_checks.cpp");
        let checks_pass = match unit_command(toolchain, root, &checks, &[], &[], &bare)?.output() {
            Ok(output) => output.status.success(),
            Err(e) => return Err(checks::cannot_run(toolchain, &e)),
        };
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
    error::write(unit, &unit_text(sources))?;
    let mut command = compiler_command(toolchain);
    command
        .args(&toolchain.flags[..])
        .args(flags)
        .args(&toolchain.user_flags[..]);
    if let Some(define) = checks::expected_runtime_define(&toolchain.cxx_runtime) {
        command.arg(define);
    }
    let (include, compile) = match toolchain.compiler_style {
        Style::Gnu => ("-I", "-c"),
        Style::Msvc => ("/I", "/c"),
    };
    command
        .arg(include)
        .arg(root.as_os_str())
        .arg(compile)
        .arg(unit.as_os_str());
    match toolchain.compiler_style {
        Style::Gnu => command.arg("-o").arg(object.as_os_str()),
        Style::Msvc => command.arg(joined("/Fo", object).as_os_str()),
    };
    Ok(command)
}

/// The compiler with its leading words (a wrapper's, say), before any flag.
fn compiler_command(toolchain: &Toolchain) -> Command {
    let mut command = Command::new(toolchain.compiler[0].as_str());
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
fn joined(switch: &str, path: &Path) -> OsString {
    let mut argument = OsString::from(switch);
    argument.push(path.as_os_str());
    argument
}

/// What the compiler said about the unit. `cl` writes its diagnostics to
/// standard output, after a line that names the file it compiles.
fn what_it_said(toolchain: &Toolchain, output: &Output) -> String {
    let stderr = String::from_utf8_lossy(&output.stderr).into_owned();
    if toolchain.compiler_style == Style::Gnu {
        return stderr;
    }
    let stdout = String::from_utf8_lossy(&output.stdout).into_owned();
    let mut said = String::new();
    for (number, line) in stdout.lines().enumerate() {
        if number == 0 && line.trim().ends_with(".cpp") {
            continue;
        }
        push_line(&mut said, line);
    }
    for line in stderr.lines() {
        push_line(&mut said, line);
    }
    said
}

fn push_line(text: &mut String, line: &str) {
    if !text.is_empty() {
        text.push('\n');
    }
    text.push_str(line);
}

/// The unit: the checks, and inside them an `#include` of each source, by
/// its path below the repository root (which is on the include path).
fn unit_text(sources: &[String]) -> String {
    let mut text = String::from(checks::OPENING);
    for source in sources {
        text.push_str("#include \"");
        text.push_str(source);
        text.push_str("\"\n");
    }
    text.push_str(checks::CLOSING);
    text
}

pub fn archive(toolchain: &Toolchain, archive: &Path, objects: &[PathBuf]) -> Result<()> {
    // `ar` adds to an existing archive, so a member dropped from the list
    // would linger in it.
    if archive.exists() {
        error::remove(archive)?;
    }
    let mut command = Command::new(toolchain.archiver.as_str());
    match toolchain.archiver_style {
        Style::Gnu => command.arg("crs").arg(archive.as_os_str()),
        Style::Msvc => command
            .arg("/nologo")
            .arg(joined("/OUT:", archive).as_os_str()),
    };
    for object in objects {
        command.arg(object.as_os_str());
    }
    let output = match command.output() {
        Ok(output) => output,
        Err(e) => {
            return Err(Error::new(format!(
                "cannot run the archiver `{}`: {e}",
                toolchain.archiver
            )))
        }
    };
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
    let runtime = toolchain.cxx_runtime.as_str();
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
    if runtime == "stdc++" && thread_model_is_posix(toolchain) {
        link_statically(toolchain, "pthread");
    }
}

fn link_statically(toolchain: &Toolchain, library: &str) {
    if let Some(directory) = library_directory(toolchain, &format!("lib{library}.a")) {
        println!("cargo:rustc-link-search=native={}", directory.display());
    }
    println!("cargo:rustc-link-lib=static={library}");
}

/// Whether the thread model that `g++ -v` reports is "posix" (the others
/// are "win32" and "mcf").
fn thread_model_is_posix(toolchain: &Toolchain) -> bool {
    let Ok(output) = compiler_command(toolchain).arg("-v").output() else {
        return false;
    };
    let said = String::from_utf8_lossy(&output.stderr).into_owned();
    for line in said.lines() {
        if let Some(model) = line.strip_prefix("Thread model: ") {
            return model.trim() == "posix";
        }
    }
    false
}

/// The directory of the compiler's own `file`, as `-print-file-name` tells
/// it; nothing when the compiler does not know the file (it then prints the
/// bare name).
fn library_directory(toolchain: &Toolchain, file: &str) -> Option<PathBuf> {
    let mut command = compiler_command(toolchain);
    command
        .args(&toolchain.flags[..])
        .args(&toolchain.user_flags[..])
        .arg(format!("-print-file-name={file}").as_str());
    let output = command.output().ok()?;
    let printed = String::from_utf8_lossy(&output.stdout).into_owned();
    let directory = Path::new(printed.trim()).parent()?;
    if output.status.success() && !directory.as_os_str().is_empty() {
        Some(directory.to_path_buf())
    } else {
        None
    }
}
