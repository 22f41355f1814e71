//! What the unit tests share.

/// The system's temporary directory. WASI has none (`std::env::temp_dir`
/// panics there), so there it is `TMPDIR` (or `/tmp`), which the runner must
/// make a preopened directory.
pub(crate) fn temp_dir() -> std::path::PathBuf {
    #[cfg(target_os = "wasi")]
    return std::env::var_os("TMPDIR").map_or_else(|| "/tmp".into(), Into::into);
    #[cfg(not(target_os = "wasi"))]
    std::env::temp_dir()
}

/// A path under [`temp_dir`] named `name`, set apart from other processes'
/// (by a token, as a process id panics on WASI).
pub(crate) fn scratch_path(name: &str) -> std::path::PathBuf {
    temp_dir().join(format!("{name}-{:x}", crate::write::process_token()))
}

/// Says that a test did not check all it is for, and why: on the standard
/// error stream, and, when `TROVE_SKIPS` names a file, as the line
/// `test: reason` appended to it, which `scripts/test` lists at its end.
#[cfg(feature = "live")]
pub(crate) fn report_skip(test: &str, reason: &str) {
    use std::io::Write;
    let _ = writeln!(std::io::stderr(), "SKIPPED {test}: {reason}");
    if let Some(notes) = std::env::var_os("TROVE_SKIPS").filter(|notes| !notes.is_empty()) {
        std::fs::OpenOptions::new()
            .append(true)
            .create(true)
            .open(&notes)
            .and_then(|mut file| file.write_all(format!("{test}: {reason}\n").as_bytes()))
            .expect("the skip is noted in TROVE_SKIPS");
    }
}
