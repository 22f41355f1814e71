//! The platforms the macro builds on. The C++ library walks trees with POSIX
//! calls (`openat`, `fstatat`, `readdir`, `realpath`), so a Windows host is
//! refused before anything is compiled, with one message instead of a page
//! of compiler errors.

use std::env;

use crate::failure::fail;

pub fn refuse_unsupported_target() {
    // A proc macro runs in the compiler, so its target is the host.
    let family = env::var("CARGO_CFG_TARGET_FAMILY").unwrap_or_default();
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    if os == "windows" || family.split(',').any(|f| f == "windows") {
        fail(
            "trove-macros does not support Windows yet: its C++ library walks \
             directories with POSIX calls. Build on Linux, macOS or a BSD.",
        );
    }
}

/// The C++ runtime library that the platform's own compiler links: libc++
/// on Apple systems and on the BSDs whose base compiler is clang, the LLVM
/// runtime on Android, libstdc++ elsewhere.
pub fn default_cxx_runtime() -> &'static str {
    let vendor = env::var("CARGO_CFG_TARGET_VENDOR").unwrap_or_default();
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    match (vendor.as_str(), os.as_str()) {
        ("apple", _) | (_, "freebsd") | (_, "openbsd") => "c++",
        (_, "android") => "c++_shared",
        _ => "stdc++",
    }
}
