//! The calls into the compiler's input tracking, `proc_macro::tracked`,
//! which only nightly compilers offer, behind feature gates, and which may
//! still move. The build script compiles this very file on its own, as a
//! library, with the compiler that builds the crate (`trove_tracking_check`
//! gives it the gates a crate root must open), and sets `trove_tracking`,
//! under which the crate compiles it, only where that succeeds: the calls
//! checked are the calls made. The gates are the ones `src/lib.rs` opens.

#![cfg_attr(
    trove_tracking_check,
    feature(proc_macro_tracked_path, proc_macro_tracked_env)
)]

extern crate proc_macro;

/// Tells the compiler that the expansion read `paths` and the variables
/// `names`. A host that serves the calls badly, such as a proc-macro server
/// of another tool, is not allowed to fail the expansion.
pub fn report(paths: &[&str], names: &[&str]) {
    if !proc_macro::is_available() {
        return;
    }
    let _ignored = std::panic::catch_unwind(|| {
        for &path in paths {
            proc_macro::tracked::path(path);
        }
        for &name in names {
            // The value is the template's business, read on the C side;
            // this call is for the record it leaves.
            let _ = proc_macro::tracked::env_var(name);
        }
    });
}
