//! What the host platform decides: which kind of C++ toolchain its own
//! compiler is, and which C++ runtime that compiler links. A proc macro runs
//! in the compiler, so the target cargo describes to this script is the
//! host.

use std::env;

/// The target's `target_env` and the like, as cargo passes them.
fn cfg(name: &str) -> String {
    env::var(format!("CARGO_CFG_TARGET_{name}").as_str()).unwrap_or_default()
}

/// A host whose Rust links with MSVC's tools (`x86_64-pc-windows-msvc`).
pub fn is_msvc() -> bool {
    cfg("ENV") == "msvc"
}

/// A MinGW host (`x86_64-pc-windows-gnu`): its C++ runtime is linked into
/// the macro, since a proc-macro DLL that needs `libstdc++-6.dll` on `PATH`
/// fails to load in the compiler.
pub fn is_windows_gnu() -> bool {
    cfg("OS") == "windows" && cfg("ENV") == "gnu"
}

/// MSVC's C runtime as Rust links it: statically with the `crt-static`
/// target feature, else as a DLL.
pub fn msvc_static_crt() -> bool {
    for feature in cfg("FEATURE").split(',') {
        if feature == "crt-static" {
            return true;
        }
    }
    false
}

/// The C++ runtime library that the platform's own compiler links: libc++
/// on Apple systems and on the BSDs whose base compiler is clang, the LLVM
/// runtime on Android, none to name on MSVC (its C++ library comes with the
/// C runtime), libstdc++ elsewhere.
pub fn default_cxx_runtime() -> &'static str {
    match (cfg("VENDOR").as_str(), cfg("OS").as_str()) {
        ("apple", _) | (_, "freebsd") | (_, "openbsd") => "c++",
        (_, "android") => "c++_shared",
        _ if is_msvc() => "",
        _ => "stdc++",
    }
}
