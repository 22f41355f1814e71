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
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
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
    let mut lookup = |name: &str| first_set(name, &mut consulted);

    let (compiler, compiler_origin) = match lookup("CXX").map(|(var, value)| (var, words(&value))) {
        Some((var, words)) if !words.is_empty() => (words, format!("from {var}")),
        _ => (
            vec![default_compiler().to_string()],
            "the default, as no HOST_CXX or CXX is set".to_string(),
        ),
    };
    // The program that compiles: the last word that is no option, so that a
    // wrapper (`sccache cl`) or options after the compiler do not count.
    let program = compiler.iter().rev().find(|word| !word.starts_with('-'));
    let compiler_style = style_of(program.unwrap_or(&compiler[0]), &["cl", "clang-cl"]);
    let user_flags = lookup("CXXFLAGS").map_or_else(Vec::new, |(_, value)| words(&value));
    let archiver = lookup("AR")
        .map(|(_, value)| value)
        .filter(|value| !value.trim().is_empty())
        .unwrap_or_else(|| default_archiver().to_string());
    let archiver_style = style_of(&archiver, &["lib", "llvm-lib"]);
    let cxx_runtime = lookup("CXXSTDLIB")
        .map_or_else(|| default_cxx_runtime().to_string(), |(_, value)| value)
        .trim()
        .to_string();

    let mut flags = match compiler_style {
        Style::Gnu => read_list(flag_list)?,
        Style::Msvc => msvc_flags(),
    };
    flags.extend(profile_flags(compiler_style));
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
    let name = Path::new(program)
        .file_stem()
        .map(|stem| stem.to_string_lossy().to_lowercase())
        .unwrap_or_default();
    if msvc_names.contains(&name.as_str()) {
        return Style::Msvc;
    }
    let gnu = ["c++", "g++", "clang++", "ar", "llvm-ar"];
    if gnu
        .iter()
        .any(|known| name == *known || name.ends_with(&format!("-{known}")))
    {
        return Style::Gnu;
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
    [
        "/nologo",
        "/std:c++17",
        "/Zc:__cplusplus",
        "/EHsc",
        "/utf-8",
        crt,
    ]
    .iter()
    .map(|flag| flag.to_string())
    .collect()
}

/// The first of `HOST_<name>`, `<name>_<host>` (dashes), `<name>_<host>`
/// (underscores) and `<name>` that is set, as the variable and its value.
fn first_set(name: &str, consulted: &mut Vec<String>) -> Option<(String, String)> {
    let host = env::var("HOST").unwrap_or_default();
    let candidates = [
        format!("HOST_{name}"),
        format!("{name}_{host}"),
        format!("{name}_{}", host.replace('-', "_")),
        name.to_string(),
    ];
    let mut found = None;
    for variable in candidates {
        if found.is_none() {
            found = env::var(&variable)
                .ok()
                .map(|value| (variable.clone(), value));
        }
        if !consulted.contains(&variable) {
            consulted.push(variable);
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
fn profile_flags(style: Style) -> Vec<String> {
    let level = env::var("OPT_LEVEL").unwrap_or_else(|_| "0".to_string());
    let optimise = match (style, level.as_str()) {
        (Style::Gnu, "0" | "1") => "-O1".to_string(),
        // Not every compiler knows -Oz; -Os is the nearest that all do.
        (Style::Gnu, "s" | "z") => "-Os".to_string(),
        (Style::Gnu, other) => format!("-O{other}"),
        (Style::Msvc, "2" | "3") => "/O2".to_string(),
        (Style::Msvc, _) => "/O1".to_string(),
    };
    let mut flags = vec![optimise];
    if env::var("DEBUG").is_ok_and(|debug| debug != "false" && debug != "0") {
        flags.push(if style == Style::Gnu { "-g" } else { "/Z7" }.to_string());
    }
    flags
}

fn words(value: &str) -> Vec<String> {
    value.split_whitespace().map(String::from).collect()
}
