//! One compile of a small file before the real ones, so that a missing,
//! too old or mismatched compiler stops the build with one message that
//! says what to install or set, instead of the same error once per source
//! or an unresolved symbol at the final link.

use std::fs;
use std::path::Path;
use std::process::Command;

use crate::failure::fail;
use crate::toolchain::Toolchain;

const PROBE: &str = r#"// Written by trove-macros' build script to check the C++ compiler.
#if __cplusplus < 201703L
#error trove-probe: not C++17
#else
#include <optional>
#include <string_view>
#include <variant>
#if defined(TROVE_EXPECT_LIBCXX) && !defined(_LIBCPP_VERSION)
#error trove-probe: not libc++
#endif
#if defined(TROVE_EXPECT_LIBSTDCXX) && !defined(__GLIBCXX__)
#error trove-probe: not libstdc++
#endif
int trove_probe() {
  std::optional<std::string_view> text = "probe";
  return static_cast<int>(text->size() + std::variant<int>().index());
}
#endif
"#;

const INSTALL_HINT: &str = "Install a C++17 compiler (on Debian: apt-get install g++) \
     or name one in HOST_CXX or CXX; its flags go in HOST_CXXFLAGS or CXXFLAGS.";

pub fn check_compiler(toolchain: &Toolchain, out_dir: &Path) {
    let source = out_dir.join("probe.cpp");
    fs::write(&source, PROBE)
        .unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", source.display())));
    let mut command = Command::new(&toolchain.compiler[0]);
    command
        .args(&toolchain.compiler[1..])
        .args(&toolchain.flags)
        .args(expected_runtime_define(&toolchain.cxx_runtime))
        .arg("-c")
        .arg(&source)
        .arg("-o")
        .arg(out_dir.join("probe.o"));
    let compiler = format!(
        "the C++ compiler `{}` ({})",
        toolchain.compiler.join(" "),
        toolchain.compiler_origin
    );
    let output = match command.output() {
        Ok(output) => output,
        Err(e) => fail(&format!("{compiler} cannot be run: {e}. {INSTALL_HINT}")),
    };
    if output.status.success() {
        return;
    }
    let said = String::from_utf8_lossy(&output.stderr);
    if said.contains("trove-probe: not libc++") || said.contains("trove-probe: not libstdc++") {
        let (headers, runtime) = if said.contains("trove-probe: not libc++") {
            ("libstdc++", "stdc++")
        } else {
            ("libc++", "c++")
        };
        fail(&format!(
            "{compiler} uses the {headers} headers, but the C++ runtime to link is lib{} \
             (from CXXSTDLIB, or the platform's default). Set CXXSTDLIB={runtime}, or \
             change the compiler or its flags (-stdlib=...) to match.",
            toolchain.cxx_runtime
        ));
    }
    let excerpt: Vec<&str> = said
        .lines()
        .filter(|l| !l.trim().is_empty())
        .take(4)
        .collect();
    let reply = if excerpt.is_empty() {
        format!("it ended with {} and said nothing", output.status)
    } else {
        format!("it said:\n  {}", excerpt.join("\n  "))
    };
    fail(&format!(
        "{compiler} cannot compile C++17 with the flags {:?}; {reply}\n{INSTALL_HINT}",
        toolchain.flags
    ));
}

/// Asks the probe to check the headers against the runtime that will be
/// linked, for the two runtimes it can tell apart.
fn expected_runtime_define(runtime: &str) -> Option<&'static str> {
    match runtime {
        "c++" => Some("-DTROVE_EXPECT_LIBCXX"),
        "stdc++" => Some("-DTROVE_EXPECT_LIBSTDCXX"),
        _ => None,
    }
}
