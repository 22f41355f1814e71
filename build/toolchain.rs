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
//! compiler is `c++`, the archiver `ar`, and the runtime the one the
//! platform's compiler uses (`platform::default_cxx_runtime`).

use std::env;
use std::path::Path;

use crate::inputs::read_list;
use crate::platform::default_cxx_runtime;

pub struct Toolchain {
    /// The compiler as a program and its leading arguments: a value like
    /// `ccache c++` names a wrapper and the compiler it runs.
    pub compiler: Vec<String>,
    /// Where the compiler came from, for messages: "from HOST_CXX", or the
    /// default.
    pub compiler_origin: String,
    /// Every compile's flags: the shared list, then the profile's, then the
    /// user's, so that the user's have the last word.
    pub flags: Vec<String>,
    pub archiver: String,
    /// The C++ runtime library to link, by its `-l` name; empty to link none.
    pub cxx_runtime: String,
    /// Every variable looked at, set or not, so that cargo reruns the script
    /// when one of them changes.
    pub consulted: Vec<String>,
}

pub fn from_environment(flag_list: &Path) -> Toolchain {
    let mut consulted = Vec::new();
    let mut lookup = |name: &str| first_set(name, &mut consulted);

    let (compiler, compiler_origin) = match lookup("CXX").map(|(var, value)| (var, words(&value))) {
        Some((var, words)) if !words.is_empty() => (words, format!("from {var}")),
        _ => (
            vec!["c++".to_string()],
            "the default, as no HOST_CXX or CXX is set".to_string(),
        ),
    };
    let user_flags = lookup("CXXFLAGS").map_or_else(Vec::new, |(_, value)| words(&value));
    let archiver = lookup("AR")
        .map(|(_, value)| value)
        .filter(|value| !value.trim().is_empty())
        .unwrap_or_else(|| "ar".to_string());
    let cxx_runtime = lookup("CXXSTDLIB")
        .map_or_else(|| default_cxx_runtime().to_string(), |(_, value)| value)
        .trim()
        .to_string();

    let mut flags = read_list(flag_list);
    flags.extend(profile_flags());
    flags.extend(user_flags);
    Toolchain {
        compiler,
        compiler_origin,
        flags,
        archiver,
        cxx_runtime,
        consulted,
    }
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
/// builds too, and at -O0 the walk takes four times as long in every build
/// that expands the macro, for a compile only a sixth cheaper than at -O1
/// (bench/README.md, the cold build).
fn profile_flags() -> Vec<String> {
    let level = env::var("OPT_LEVEL").unwrap_or_else(|_| "0".to_string());
    let optimise = match level.as_str() {
        "0" | "1" => "-O1".to_string(),
        // Not every compiler knows -Oz; -Os is the nearest that all do.
        "s" | "z" => "-Os".to_string(),
        other => format!("-O{other}"),
    };
    let mut flags = vec![optimise];
    if env::var("DEBUG").is_ok_and(|debug| debug != "false" && debug != "0") {
        flags.push("-g".to_string());
    }
    flags
}

fn words(value: &str) -> Vec<String> {
    value.split_whitespace().map(String::from).collect()
}
