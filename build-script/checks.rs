//! The checks that open the library's unit, and what a failed compile
//! means: a compiler that does not run, one without C++17, or headers of
//! another C++ runtime than the one that will be linked (which would
//! otherwise end in unresolved symbols at the final link, far from the
//! cause) each stop the build with one message that says what to install
//! or set.

use std::io;
use std::process::ExitStatus;

use crate::error::Error;
use crate::toolchain::Toolchain;

/// Before the sources. Each check that fails is the only error of the
/// compile: what follows it is left out.
pub const OPENING: &str = r#"// Written by trove-macros' build script: one unit of the C++ library.
#if __cplusplus < 201703L
#error trove-check: not C++17
#else
#include <cstddef>
#if defined(TROVE_EXPECT_LIBCXX) && !defined(_LIBCPP_VERSION)
#error trove-check: not libc++
#elif defined(TROVE_EXPECT_LIBSTDCXX) && !defined(__GLIBCXX__)
#error trove-check: not libstdc++
#else
"#;

/// After the sources.
pub const CLOSING: &str = "#endif\n#endif\n";

const INSTALL_HINT: &str = "Install a C++17 compiler (on Debian: apt-get install g++; \
     on Windows: Visual Studio's C++ build tools, from their developer prompt, or \
     MinGW-w64's g++) or name one in HOST_CXX or CXX; its flags go in HOST_CXXFLAGS \
     or CXXFLAGS.";

/// Asks the checks to compare the headers with the runtime that will be
/// linked, for the two runtimes they can tell apart.
pub fn expected_runtime_define(runtime: &str) -> Option<&'static str> {
    match runtime {
        "c++" => Some("-DTROVE_EXPECT_LIBCXX"),
        "stdc++" => Some("-DTROVE_EXPECT_LIBSTDCXX"),
        _ => None,
    }
}

fn compiler(toolchain: &Toolchain) -> String {
    let mut words = String::new();
    for word in &toolchain.compiler {
        if !words.is_empty() {
            words.push(' ');
        }
        words.push_str(word);
    }
    format!("the C++ compiler `{words}` ({})", toolchain.compiler_origin)
}

/// The compiler could not be started.
pub fn cannot_run(toolchain: &Toolchain, error: &io::Error) -> Error {
    Error::new(format!(
        "{} cannot be run: {error}. {INSTALL_HINT}",
        compiler(toolchain)
    ))
}

/// What a compile that failed with `status` means, having said `said` on
/// its standard error; `checks_pass` tells whether the checks compile
/// without the sources.
pub fn compile_failed(
    toolchain: &Toolchain,
    status: &ExitStatus,
    said: &str,
    checks_pass: bool,
) -> Error {
    let compiler = compiler(toolchain);
    let mismatch = if mentions(said, "trove-check: not libc++") {
        Some(("libstdc++", "stdc++"))
    } else if mentions(said, "trove-check: not libstdc++") {
        Some(("libc++", "c++"))
    } else {
        None
    };
    if let Some((headers, runtime)) = mismatch {
        return Error::new(format!(
            "{compiler} uses the {headers} headers, but the C++ runtime to link is lib{} \
             (from CXXSTDLIB, or the platform's default). Set CXXSTDLIB={runtime}, or \
             change the compiler or its flags (-stdlib=...) to match.",
            toolchain.cxx_runtime
        ));
    }
    if !checks_pass {
        // Not even the checks compile: the compiler or its flags are at fault.
        let mut excerpt = String::new();
        let mut shown = 0;
        for line in said.lines() {
            if shown == 4 {
                break;
            }
            if !line.trim().is_empty() {
                excerpt.push_str("\n  ");
                excerpt.push_str(line);
                shown += 1;
            }
        }
        let reply = if excerpt.is_empty() {
            format!("it ended with {status} and said nothing")
        } else {
            format!("it said:{excerpt}")
        };
        // The flags as a list of quoted words, `["-std=c++17", "-O1"]`.
        let mut flags = String::from("[");
        for flag in toolchain.flags.iter().chain(&toolchain.user_flags) {
            if flags.len() > 1 {
                flags.push_str(", ");
            }
            flags.push_str(&format!("{:?}", flag.as_str()));
        }
        flags.push(']');
        return Error::new(format!(
            "{compiler} cannot compile C++17 with the flags {flags}; {reply}\n{INSTALL_HINT}"
        ));
    }
    Error::new(format!(
        "{compiler} could not compile the macro's C++ library ({status}):\n{said}"
    ))
}

/// Whether `text` has `marker` in it.
fn mentions(text: &str, marker: &str) -> bool {
    for window in text.as_bytes().windows(marker.len()) {
        if window == marker.as_bytes() {
            return true;
        }
    }
    false
}
