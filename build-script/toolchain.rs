//! The compiler, flags, archiver and C++ runtime, looked up the way build
//! scripts for C and C++ look them up, host first: a proc macro runs inside
//! the compiler, so it is built for the host even when the crate using it is
//! cross-compiled, and a `CXX` that names the target's compiler must not be
//! taken over a `HOST_CXX`. For each setting the first variable that is set
//! wins, in this order (with `x86_64-unknown-linux-gnu` as the host):
//!
//!   HOST_CXX, CXX_x86_64-unknown-linux-gnu, CXX_x86_64_unknown_linux_gnu, CXX
//!
//! and likewise for `CXXFLAGS`, `AR` and `CXXSTDLIB`. Without any, the
//! compiler is `c++` (`g++` on MinGW, `cl.exe` on MSVC), the archiver `ar`
//! (`lib.exe` on MSVC), and the runtime the one the platform's compiler uses
//! (`platform::default_cxx_runtime`).
//!
//! A compiler is driven as GNU's g++ is, or as MSVC's `cl` is (`cl.exe` and
//! `clang-cl`): which one its name says, or, for a name that says neither (a
//! wrapper script, say), which one the platform's own compiler is. Likewise
//! an archiver is `ar` or MSVC's `lib`.

use std::env;
use std::path::Path;

use crate::error::Result;
use crate::inputs::read_list;
use crate::platform::{default_cxx_runtime, is_msvc, is_windows_gnu, msvc_static_crt};

/// How a program takes its arguments.
#[derive(Clone, Copy, PartialEq, Eq)]
pub enum Style {
    /// g++ and clang++, `ar`.
    Gnu,
    /// `cl.exe` and `clang-cl`, `lib.exe`.
    Msvc,
}

pub struct Toolchain {
    /// The compiler as a program and its leading arguments: a value like
    /// `ccache c++` names a wrapper and the compiler it runs.
    pub compiler: Vec<String>,
    /// Where the compiler came from, for messages: "from HOST_CXX", or the
    /// default.
    pub compiler_origin: String,
    pub compiler_style: Style,
    /// Every compile's flags: the shared list, then the profile's. A unit's
    /// own flags come after these, and the user's after all, so that the
    /// user's have the last word.
    pub flags: Vec<String>,
    /// The user's flags, from CXXFLAGS and the like.
    pub user_flags: Vec<String>,
    pub archiver: String,
    pub archiver_style: Style,
    /// The C++ runtime library to link, by its `-l` name; empty to link none.
    pub cxx_runtime: String,
    /// Every variable looked at, set or not, so that cargo reruns the script
    /// when one of them changes.
    pub consulted: Vec<String>,
}

pub fn from_environment(flag_list: &Path) -> Result<Toolchain> {
    let mut consulted = Vec::new();

    let mut compiler = Vec::new();
    let mut compiler_origin = String::new();
    if let Some((var, value)) = first_set("CXX", &mut consulted) {
        compiler = words(&value);
        compiler_origin = format!("from {var}");
    }
    if compiler.is_empty() {
        compiler.push(default_compiler().to_string());
        compiler_origin = "the default, as no HOST_CXX or CXX is set".to_string();
    }
    // The program that compiles: the last word that is no option, so that a
    // wrapper (`sccache cl`) or options after the compiler do not count.
    let mut program = compiler[0].as_str();
    for word in compiler.iter().rev() {
        if !word.starts_with('-') {
            program = word;
            break;
        }
    }
    let compiler_style = style_of(program, &["cl", "clang-cl"]);
    let user_flags = match first_set("CXXFLAGS", &mut consulted) {
        Some((_, value)) => words(&value),
        None => Vec::new(),
    };
    let archiver = match first_set("AR", &mut consulted) {
        Some((_, value)) if !value.trim().is_empty() => value,
        _ => default_archiver().to_string(),
    };
    let archiver_style = style_of(&archiver, &["lib", "llvm-lib"]);
    let cxx_runtime = match first_set("CXXSTDLIB", &mut consulted) {
        Some((_, value)) => value.trim().to_string(),
        None => default_cxx_runtime().to_string(),
    };

    let mut flags = match compiler_style {
        Style::Gnu => read_list(flag_list)?,
        Style::Msvc => msvc_flags(),
    };
    push_profile_flags(compiler_style, &mut flags);
    Ok(Toolchain {
        compiler,
        compiler_origin,
        compiler_style,
        flags,
        user_flags,
        archiver,
        archiver_style,
        cxx_runtime,
        consulted,
    })
}

fn default_compiler() -> &'static str {
    if is_msvc() {
        "cl.exe"
    } else if is_windows_gnu() {
        "g++"
    } else {
        "c++"
    }
}

fn default_archiver() -> &'static str {
    if is_msvc() {
        "lib.exe"
    } else {
        "ar"
    }
}

/// MSVC's style for a program whose name (without directory or `.exe`, in
/// any case) is one of `msvc_names`, GNU's for one whose name is another
/// known one, and else the style of the platform's own tools.
fn style_of(program: &str, msvc_names: &[&str]) -> Style {
    let name = match Path::new(program).file_stem() {
        Some(stem) => stem.to_string_lossy().to_lowercase(),
        None => String::new(),
    };
    for known in msvc_names {
        if name == *known {
            return Style::Msvc;
        }
    }
    for known in &["c++", "g++", "clang++", "ar", "llvm-ar"] {
        if name == *known || name.ends_with(&format!("-{known}")) {
            return Style::Gnu;
        }
    }
    if is_msvc() {
        Style::Msvc
    } else {
        Style::Gnu
    }
}

/// What `src/flags.txt` says for g++, said to `cl`: C++17 (and a
/// `__cplusplus` that says so), exceptions, UTF-8 sources, and the C runtime
/// that Rust links.
fn msvc_flags() -> Vec<String> {
    let crt = if msvc_static_crt() { "/MT" } else { "/MD" };
    let mut flags = Vec::new();
    for flag in &[
        "/nologo",
        "/std:c++17",
        "/Zc:__cplusplus",
        "/EHsc",
        "/utf-8",
        crt,
    ] {
        flags.push(flag.to_string());
    }
    flags
}

/// The first of `HOST_<name>`, `<name>_<host>` (dashes), `<name>_<host>`
/// (underscores) and `<name>` that is set, as the variable and its value.
fn first_set(name: &str, consulted: &mut Vec<String>) -> Option<(String, String)> {
    let host = env::var("HOST").unwrap_or_default();
    let mut underscored = String::new();
    for c in host.chars() {
        underscored.push(if c == '-' { '_' } else { c });
    }
    let candidates = [
        format!("HOST_{name}"),
        format!("{name}_{host}"),
        format!("{name}_{underscored}"),
        name.to_string(),
    ];
    let mut found = None;
    for variable in &candidates {
        if found.is_none() {
            if let Ok(value) = env::var(variable.as_str()) {
                found = Some((variable.clone(), value));
            }
        }
        if !consulted.contains(variable) {
            consulted.push(variable.clone());
        }
    }
    found
}

/// Optimisation and debug information as the cargo profile asks for them
/// (a proc macro is built with the profile's `build-override` settings),
/// but never below -O1. Those settings default to opt-level 0, in release
/// builds too, and the walk's unit, built this way, runs for every entry of
/// every tree the macro expands. A unit whose line in `src/units.txt` gives
/// its own level (the rest's -O0) has it after these flags, for GNU-style
/// compilers.
/// `cl` has two levels, for size (/O1) and for speed (/O2), and puts its
/// debug information in the object with /Z7.
fn push_profile_flags(style: Style, flags: &mut Vec<String>) {
    let level = match env::var("OPT_LEVEL") {
        Ok(level) => level,
        Err(_) => "0".to_string(),
    };
    let optimise = match (style, level.as_str()) {
        (Style::Gnu, "0" | "1") => "-O1".to_string(),
        // Not every compiler knows -Oz; -Os is the nearest that all do.
        (Style::Gnu, "s" | "z") => "-Os".to_string(),
        (Style::Gnu, other) => format!("-O{other}"),
        (Style::Msvc, "2" | "3") => "/O2".to_string(),
        (Style::Msvc, _) => "/O1".to_string(),
    };
    flags.push(optimise);
    let debug = match env::var("DEBUG") {
        Ok(debug) => debug != "false" && debug != "0",
        Err(_) => false,
    };
    if debug {
        flags.push(if style == Style::Gnu { "-g" } else { "/Z7" }.to_string());
    }
}

fn words(value: &str) -> Vec<String> {
    let mut words = Vec::new();
    for word in value.split_whitespace() {
        words.push(word.to_string());
    }
    words
}
