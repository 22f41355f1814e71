//! Writing a tree back to disk.
//!
//! Every entry is checked before the first write (`check`). The writer then keeps the
//! chain of directories it is in open (`cursor`) and goes from one to the next by name,
//! never through a link; each file is written under a temporary name and renamed over
//! its own. Where the system's descriptor calls are declared (`descriptor_calls`) every
//! step is one call relative to an open directory; elsewhere (`portable`) the steps go
//! by path.

mod check;
mod cursor;

/// The items of the first block where the configuration predicate holds, and those of
/// the second where it does not, so that the list behind a two-way choice is written
/// once.
macro_rules! cfg_either {
    (if #[cfg($when:meta)] { $($then:item)* } else { $($otherwise:item)* }) => {
        $(#[cfg($when)] $then)*
        $(#[cfg(not($when))] $otherwise)*
    };
}

// Where `descriptor_calls` declares the system's flag values it is the disk, and
// `portable` is compiled only for its own tests; elsewhere `portable` is the disk.
cfg_either! {
    if #[cfg(any(
        all(
            any(target_os = "linux", target_os = "android"),
            any(
                target_arch = "x86",
                target_arch = "x86_64",
                target_arch = "arm",
                target_arch = "aarch64",
                target_arch = "riscv32",
                target_arch = "riscv64",
                target_arch = "loongarch64",
                target_arch = "s390x",
                target_arch = "powerpc",
                target_arch = "powerpc64",
                target_arch = "m68k",
                target_arch = "mips",
                target_arch = "mips64",
                target_arch = "mips32r6",
                target_arch = "mips64r6"
            )
        ),
        target_vendor = "apple",
        target_os = "freebsd"
    ))] {
        mod descriptor_calls;
        use descriptor_calls as disk;
        #[cfg(test)]
        mod portable;
    } else {
        mod portable;
        use portable as disk;
    }
}

#[cfg(all(feature = "live", unix))]
pub(crate) use disk::OPEN_NONBLOCK;
#[cfg(all(feature = "live", any(target_os = "linux", target_os = "android")))]
pub(crate) use disk::WATCH_FLAGS;

use std::collections::hash_map::RandomState;
use std::hash::{BuildHasher, Hasher};
use std::io;
use std::path::{Path, PathBuf};
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::OnceLock;

use crate::{Dir, DirEntry};
use check::check_tree;
use cursor::Cursor;

impl Dir<'_> {
    /// Writes every entry below this directory to `base` joined with the entry's
    /// [`path`](DirEntry::path), making `base` and every directory on the way as needed.
    /// Writing a subdirectory therefore recreates it under its own path below `base`.
    ///
    /// # What is refused before anything is written
    ///
    /// The whole tree is checked first; a tree that cannot be written exactly as its
    /// paths say fails with [`InvalidInput`](io::ErrorKind::InvalidInput), naming the
    /// entry, and nothing is written, `base` included. That covers a path (the
    /// directory's own or an entry's) that is absolute or holds an empty, `.` or `..`
    /// component or a NUL byte (names such as `..\x` or `x\.` on the build machine
    /// become such paths); an entry whose path is not its directory's path, a `/` and
    /// more, as [`Dir::new`] describes (only a tree built by hand can break this); two
    /// entries with the same path (names that differ only in invalid UTF-8 or in `\`
    /// against `/` share one); and a file where another entry's path needs a directory.
    ///
    /// # What is already in `base`
    ///
    /// Entries the tree does not name are left alone, and directories that exist are
    /// kept as they are. A file of the tree replaces whatever stands at its path, unless
    /// that is a directory: the new file is written under a temporary name (`.trove-…`)
    /// in its directory and renamed over the old entry, so a hard link, symbolic link,
    /// fifo or device there is replaced as an entry and nothing it leads to is opened
    /// or changed. The new file has the default permissions (`0o666` less the umask),
    /// not the old one's. A directory where a file goes, or anything but a directory
    /// (a symbolic link included, which is not followed) where a directory goes, fails
    /// the call; the entries written before it stay.
    ///
    /// # Under concurrent changes to `base`
    ///
    /// On Linux and Android (on x86, ARM, RISC-V, PowerPC, MIPS, LoongArch, s390x and
    /// m68k processors), on Apple's systems and on FreeBSD, the writer holds each
    /// directory open and reaches the next one by one call relative to it that refuses
    /// to follow a link (`openat` with `O_NOFOLLOW`), and files are created with
    /// `O_EXCL` and renamed into place with `renameat`. So, whatever other processes do
    /// meanwhile:
    ///
    /// - everything is created inside `base` as it was opened at the start (its own
    ///   path is followed once, as given) and in directories reached from it by name
    ///   without following a link;
    /// - no existing file is opened or written, so nothing outside those directories is
    ///   changed through a link, a hard link or a special file, and no call waits on a
    ///   fifo or device;
    /// - each file appears under its name whole, in one rename; a failing call removes
    ///   its temporary file, so it never leaves a partial file under a real name.
    ///
    /// Nothing more: another process can change, replace or remove what was written,
    /// and a directory that it moves while the writer is inside takes what is written
    /// next there with it. The call is not atomic as a whole: an error midway leaves
    /// what was written before. Nothing is flushed to stable storage, and a process
    /// killed midway can leave one temporary file behind.
    ///
    /// Elsewhere (Windows, WASI, other Unix systems and processors) each directory is checked for
    /// a link and then used by path, so a process that swaps a directory below `base`
    /// for a link between the check and the use can redirect the writes below it; files
    /// are still written under a temporary name and renamed into place.
    ///
    /// Only with the `std` feature (on by default).
    ///
    /// ```
    /// use trove::{Dir, DirEntry, File};
    ///
    /// static TREE: Dir = Dir::new("", &[
    ///     DirEntry::Dir(Dir::new("sub", &[DirEntry::File(File::new("sub/b.txt", b"beta"))])),
    /// ]);
    ///
    /// # // WASI has no temporary directory of its own; its test runner preopens /tmp.
    /// # let temp_dir = if cfg!(target_os = "wasi") { "/tmp".into() } else { std::env::temp_dir() };
    /// # let unique = std::time::UNIX_EPOCH.elapsed().unwrap().as_nanos();
    /// let base = temp_dir.join(format!("trove-doc-{unique}"));
    /// TREE.write_to(&base)?;
    /// assert_eq!(std::fs::read(base.join("sub/b.txt"))?, b"beta");
    /// # std::fs::remove_dir_all(&base)?;
    /// # Ok::<(), std::io::Error>(())
    /// ```
    #[cfg_attr(docsrs, doc(cfg(feature = "std")))]
    pub fn write_to(&self, base: impl AsRef<Path>) -> io::Result<()> {
        let base = base.as_ref();
        check_tree(self)?;
        let handle = disk::open_base(base).map_err(|error| at(base, error))?;
        write_entries(self, Cursor::new(base, handle))
    }
}

fn write_entries<'t, D: DiskDir>(dir: &Dir<'t>, mut cursor: Cursor<'t, D>) -> io::Result<()> {
    let mut names = Vec::new();
    names.extend(dir.path().split('/').filter(|name| !name.is_empty()));
    cursor.enter(&names)?;
    for entry in dir.walk() {
        names.clear();
        names.extend(entry.path().split('/'));
        match entry {
            DirEntry::Dir(_) => {
                cursor.enter(&names)?;
            }
            DirEntry::File(file) => {
                let (name, above) = names.split_last().expect("checked: not empty");
                cursor
                    .enter(above)?
                    .put_file(name, file.contents())
                    .map_err(|error| at(&place(cursor.base_path(), &names), file_error(error)))?;
            }
        }
    }
    Ok(())
}

/// What the writer needs of a directory on disk.
trait DiskDir: Sized {
    /// The directory `name` in this one, made if missing. Anything else there, a
    /// symbolic link included, fails with [`not_a_directory`].
    fn subdir(&self, name: &str) -> io::Result<Self>;

    /// Writes `contents` as the file `name` in this directory: into a new file under a
    /// temporary name, then renamed over `name`. A failure removes the temporary file.
    fn put_file(&self, name: &str, contents: &[u8]) -> io::Result<()>;
}

/// Tries `create` with fresh temporary names until one is not taken. The names differ
/// between processes and calls, so only a name someone else chose on purpose is taken.
fn create_unused<T>(mut create: impl FnMut(&str) -> io::Result<T>) -> io::Result<T> {
    static CALLS: AtomicU64 = AtomicU64::new(0);
    let mut taken = None;
    for _ in 0..16 {
        let call = CALLS.fetch_add(1, Ordering::Relaxed);
        let name = format!(".trove-{:x}-{call:x}", process_token());
        match create(&name) {
            Err(error) if error.kind() == io::ErrorKind::AlreadyExists => taken = Some(error),
            result => return result,
        }
    }
    Err(taken.expect("tried at least once"))
}

/// A number drawn once per process that sets its temporary names apart from other
/// processes'. It comes from the seed of the standard library's hash maps, which is
/// random wherever the system offers randomness; a process id would do as well but
/// panics on systems that have none (WASI).
pub(crate) fn process_token() -> u64 {
    static TOKEN: OnceLock<u64> = OnceLock::new();
    *TOKEN.get_or_init(|| RandomState::new().build_hasher().finish())
}

/// The error for an entry other than a directory where the writer needs one; a
/// symbolic link there is named as such, since following it could leave the base.
fn not_a_directory(symlink: bool) -> io::Error {
    let message = match symlink {
        true => "a symbolic link stands where a directory must go; it is not followed",
        false => "something other than a directory stands where a directory must go",
    };
    io::Error::new(io::ErrorKind::NotADirectory, message)
}

/// A failure to put a file in place, with a rename over a directory worded like the
/// other obstacles.
fn file_error(error: io::Error) -> io::Error {
    match error.kind() {
        io::ErrorKind::IsADirectory => io::Error::new(
            io::ErrorKind::IsADirectory,
            "a directory stands where a file must go",
        ),
        _ => error,
    }
}

/// Where the entry at `names` lies below `base`, for messages.
fn place(base: &Path, names: &[&str]) -> PathBuf {
    let mut place = base.to_path_buf();
    place.extend(names);
    place
}

/// `error` with the path it concerns in front of its message.
fn at(path: &Path, error: io::Error) -> io::Error {
    io::Error::new(error.kind(), format!("{}: {error}", path.display()))
}

#[cfg(test)]
mod tests;
