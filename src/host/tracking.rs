//! Tells the compiler what an expansion read, so that a build after a file
//! is added to the tree, or a template's variable changes, runs the macro
//! again. Only rustc's nightly offers this (`proc_macro::tracked`); the
//! build script turns it on where the calls in `tracking/api.rs` compile, and
//! leaves directories out (`trove_tracking_directories` unset) where the
//! compiler runs through a cache that cannot take them, or the user said so.

use std::path::Path;

use super::ffi::{Input, InputKind};

#[cfg(trove_tracking)]
mod api;

/// Whether inputs are reported at all: asking the C side for them is then
/// worth its small cost.
pub(crate) const ENABLED: bool = cfg!(trove_tracking);

/// Reports `inputs` to the compiler. Tracking is a service to the next
/// build, never a condition of this one: a path the API cannot take (it
/// wants UTF-8) is left out, and the calls may not fail the expansion.
pub(crate) fn report(inputs: &[Input]) {
    #[cfg(trove_tracking)]
    {
        let names: Vec<&str> = texts_of(inputs, InputKind::Variable).collect();
        api::report(
            &paths_to_track(inputs, cfg!(trove_tracking_directories)),
            &names,
        );
    }
    #[cfg(not(trove_tracking))]
    let _ = inputs;
}

/// The inputs of `kind` that are UTF-8, in order.
fn texts_of(inputs: &[Input], kind: InputKind) -> impl Iterator<Item = &str> {
    inputs
        .iter()
        .filter(move |input| input.kind == kind)
        .filter_map(|input| std::str::from_utf8(&input.bytes).ok())
}

/// The paths to give the compiler: the inline files, and, `with_directories`,
/// of the listed directories only those that lie in no other. Cargo checks a directory
/// in the compiler's dependency list by scanning everything below it,
/// directories' own times included, so the outermost ones cover the rest,
/// and naming each nested one would scan every file once per directory
/// above it. Resolved paths hold no links, so lying below a directory by
/// path is lying below it on disk, where the scan goes.
#[cfg_attr(not(trove_tracking), allow(dead_code))]
fn paths_to_track(inputs: &[Input], with_directories: bool) -> Vec<&str> {
    let mut directories: Vec<&Path> = texts_of(inputs, InputKind::Directory)
        .filter(|_| with_directories)
        .map(Path::new)
        .collect();
    // Path order compares component by component, so whatever lies below a
    // directory comes right after it.
    directories.sort_unstable();
    let mut paths: Vec<&str> = Vec::new();
    let mut covering: Option<&Path> = None;
    for directory in directories {
        if covering.is_some_and(|outer| directory.starts_with(outer)) {
            continue;
        }
        covering = Some(directory);
        paths.extend(directory.to_str());
    }
    paths.extend(texts_of(inputs, InputKind::InlineFile));
    paths
}

#[cfg(test)]
mod tests {
    use super::*;

    fn input(kind: InputKind, bytes: &[u8]) -> Input {
        Input {
            kind,
            bytes: bytes.to_vec(),
        }
    }

    #[test]
    fn only_outermost_directories_and_inline_files_are_tracked() {
        let inputs = [
            input(InputKind::Directory, b"/t/assets"),
            input(InputKind::Directory, b"/t/assets/a"),
            input(InputKind::Directory, b"/t/assets/a/b"),
            // Reached through a link: outside the tree, and not below
            // "/t/assets" for being a longer name.
            input(InputKind::Directory, b"/t/assets-2"),
            input(InputKind::Directory, b"/t/assets-2/c"),
            input(InputKind::Directory, b"/t/assets/z\xff"),
            input(InputKind::Directory, b"/u\xff"),
            input(InputKind::InlineFile, b"/t/inline"),
            input(InputKind::InlineFile, b"/t/raw\xfe"),
            input(InputKind::Variable, b"HOME"),
        ];
        assert_eq!(
            paths_to_track(&inputs, true),
            ["/t/assets", "/t/assets-2", "/t/inline"]
        );
        assert_eq!(paths_to_track(&inputs, false), ["/t/inline"]);
        assert_eq!(
            texts_of(&inputs, InputKind::Variable).collect::<Vec<_>>(),
            ["HOME"]
        );
    }

    #[test]
    fn the_root_directory_covers_everything() {
        let inputs = [
            input(InputKind::Directory, b"/"),
            input(InputKind::Directory, b"/x"),
        ];
        assert_eq!(paths_to_track(&inputs, true), ["/"]);
    }
}
