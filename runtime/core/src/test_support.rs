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
