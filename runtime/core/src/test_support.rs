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
