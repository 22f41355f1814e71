//! Compiles the macro's C++ library into a static archive and links it, with
//! the C++ runtime, into the proc-macro crate. The list of sources and the
//! list of flags are the ones CMake reads too (`src/sources.txt`,
//! `src/flags.txt`); no crate from a registry is involved. The compiler, its
//! flags, the archiver and the C++ runtime are chosen the way C and C++
//! build scripts usually choose them (see `build/toolchain.rs`), GNU-style
//! drivers and MSVC's `cl` and `lib` alike.

use std::env;
use std::path::PathBuf;

mod checks;
mod compile;
mod failure;
mod inputs;
mod jobserver;
mod platform;
mod toolchain;
mod tracking;
mod units;

const SOURCE_LIST: &str = "src/sources.txt";
const FLAG_LIST: &str = "src/flags.txt";
const ARCHIVE_NAME: &str = "trove_library";

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets it"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets it"));

    let toolchain = toolchain::from_environment(&root.join(FLAG_LIST));
    let sources = inputs::read_list(&root.join(SOURCE_LIST));
    inputs::announce(&root, &[SOURCE_LIST, FLAG_LIST], &sources, &toolchain);

    let objects = compile::compile_library(&toolchain, &root, &out_dir, &sources);
    compile::archive(
        &toolchain,
        &out_dir.join(compile::archive_file(ARCHIVE_NAME)),
        &objects,
    );
    compile::link(&toolchain, &out_dir, ARCHIVE_NAME);
    tracking::enable_if_supported(&root, &out_dir);
}
