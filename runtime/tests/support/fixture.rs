//! Fixture trees made at test time in a fresh temporary directory: symbolic
//! links, named pipes and names that are not UTF-8 cannot live in git. The
//! temporary directory works on every system; links, pipes, permission bits
//! and names as raw bytes need a Unix one.

use std::collections::hash_map::RandomState;
use std::fs;
use std::hash::{BuildHasher, Hasher};
use std::path::{Path, PathBuf};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::time::{SystemTime, UNIX_EPOCH};
#[cfg(unix)]
use {
    super::program::run,
    std::ffi::OsStr,
    std::os::unix::ffi::OsStrExt,
    std::os::unix::fs::{symlink, PermissionsExt},
    std::process::Command,
};

/// A temporary directory, removed with everything in it when dropped.
pub struct TempDir {
    path: PathBuf,
}

impl TempDir {
    pub fn new(label: &str) -> TempDir {
        static COUNT: AtomicUsize = AtomicUsize::new(0);
        let nanos = SystemTime::now()
            .duration_since(UNIX_EPOCH)
            .map_or(0, |d| d.subsec_nanos());
        // Random per process where a process id may not exist (WASI).
        let process = RandomState::new().build_hasher().finish() as u32;
        let name = format!(
            "trove-{label}-{process:x}-{}-{nanos}",
            COUNT.fetch_add(1, Ordering::Relaxed)
        );
        let path = temp_base().join(name);
        fs::create_dir(&path).unwrap_or_else(|e| panic!("create {}: {e}", path.display()));
        TempDir { path }
    }

    pub fn path(&self) -> &Path {
        &self.path
    }

    /// The directory's path as text, for a `trove!` literal or a variable.
    pub fn text(&self) -> &str {
        self.path
            .to_str()
            .expect("the temporary directory's path is UTF-8")
    }
}

/// The system's temporary directory. WASI has none, so there it is `TMPDIR`
/// (or `/tmp`), which the runner must make a preopened directory.
fn temp_base() -> PathBuf {
    #[cfg(target_os = "wasi")]
    return std::env::var_os("TMPDIR").map_or_else(|| "/tmp".into(), PathBuf::from);
    #[cfg(not(target_os = "wasi"))]
    std::env::temp_dir()
}

impl Drop for TempDir {
    fn drop(&mut self) {
        #[cfg(unix)]
        reopen_all(&self.path);
        let _ = fs::remove_dir_all(&self.path);
    }
}

/// Gives every directory below `dir` its permissions back, so that removing
/// the tree works for an unprivileged user too.
#[cfg(unix)]
fn reopen_all(dir: &Path) {
    let Ok(entries) = fs::read_dir(dir) else {
        return;
    };
    for entry in entries.flatten() {
        if entry.file_type().is_ok_and(|t| t.is_dir()) {
            let _ = fs::set_permissions(entry.path(), fs::Permissions::from_mode(0o755));
            reopen_all(&entry.path());
        }
    }
}

/// `dir` joined with a name given as raw bytes, valid UTF-8 or not.
#[cfg(unix)]
pub fn child(dir: &Path, name: &[u8]) -> PathBuf {
    dir.join(OsStr::from_bytes(name))
}

pub fn make_dir(path: &Path) {
    fs::create_dir_all(path).unwrap_or_else(|e| panic!("create {}: {e}", path.display()));
}

/// Writes `contents` to `path`, creating its parent directories.
pub fn write_file(path: &Path, contents: &[u8]) {
    make_dir(path.parent().expect("a file has a parent"));
    fs::write(path, contents).unwrap_or_else(|e| panic!("write {}: {e}", path.display()));
}

/// Makes `link` a symbolic link to `target`, creating its parent directories.
#[cfg(unix)]
pub fn make_link(target: impl AsRef<Path>, link: &Path) {
    make_dir(link.parent().expect("a link has a parent"));
    symlink(target.as_ref(), link).unwrap_or_else(|e| panic!("link {}: {e}", link.display()));
}

/// Makes a named pipe at `path`, creating its parent directories.
#[cfg(unix)]
pub fn make_fifo(path: &Path) {
    make_dir(path.parent().expect("a pipe has a parent"));
    let made = run(Command::new("mkfifo").arg(path));
    assert!(made.status.success(), "mkfifo {} failed", path.display());
}

#[cfg(unix)]
pub fn set_mode(path: &Path, mode: u32) {
    fs::set_permissions(path, fs::Permissions::from_mode(mode))
        .unwrap_or_else(|e| panic!("chmod {}: {e}", path.display()));
}
