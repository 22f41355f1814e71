//! Tells the compiler what an expansion read, so that a build after a file
//! is added to the tree, or a template's variable changes, runs the macro
//! again. Only rustc's nightly offers this (`proc_macro::tracked`); build.rs
//! turns it on where a probe shows the API as this code calls it.

use super::ffi::Input;
#[cfg(trove_tracking)]
use super::ffi::InputKind;

/// Whether inputs are reported at all: asking the C side for them is then
/// worth its small cost.
pub(crate) const ENABLED: bool = cfg!(trove_tracking);

/// Reports `inputs` to the compiler. Tracking is a service to the next
/// build, never a condition of this one: a path the API cannot take (it
/// wants UTF-8) is left out, and a host that serves the call badly, such as
/// a proc-macro server of another tool, is not allowed to fail the call.
pub(crate) fn report(inputs: &[Input]) {
    #[cfg(trove_tracking)]
    report_to_compiler(inputs);
    #[cfg(not(trove_tracking))]
    let _ = inputs;
}

#[cfg(trove_tracking)]
fn report_to_compiler(inputs: &[Input]) {
    if !proc_macro::is_available() {
        return;
    }
    let _ignored = std::panic::catch_unwind(|| {
        for input in inputs {
            let Ok(text) = std::str::from_utf8(&input.bytes) else {
                continue;
            };
            match input.kind {
                InputKind::Directory | InputKind::InlineFile => proc_macro::tracked::path(text),
                InputKind::Variable => {
                    // The value is the template's business, read on the C
                    // side; this call is for the record it leaves.
                    let _ = proc_macro::tracked::env_var(text);
                }
            }
        }
    });
}
