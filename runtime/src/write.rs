//! Writing a tree back to disk.

use std::fs;
use std::io;
use std::path::Path;

use crate::target::{check_kinds, check_path, place};
use crate::{Dir, DirEntry, File};

impl Dir<'_> {
    /// Writes every entry below this directory to `base` joined with the entry's
    /// [`path`](DirEntry::path), creating directories as needed (`base` included) and
    /// overwriting files that exist. Writing a subdirectory therefore recreates it under
    /// its own path below `base`.
    ///
    /// Nothing is written unless every entry can be: a path that is absolute or holds an
    /// empty or `..` component, or two entries that need one path to be both a file and
    /// a directory, fail the call with [`InvalidInput`](io::ErrorKind::InvalidInput)
    /// naming the entry. When several files share a path, the first in
    /// [`walk`](Dir::walk) order is written, the one [`file`](Dir::file) finds.
    ///
    /// Writing never follows a symbolic link below `base`: one standing where a file or
    /// a directory goes fails the call. A directory standing where a file goes, or a
    /// file where a directory goes, fails it too; what was written before stays.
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
    /// let base = std::env::temp_dir().join(format!("trove-doc-{}", std::process::id()));
    /// TREE.write_to(&base)?;
    /// assert_eq!(std::fs::read(base.join("sub/b.txt"))?, b"beta");
    /// # std::fs::remove_dir_all(&base)?;
    /// # Ok::<(), std::io::Error>(())
    /// ```
    pub fn write_to(&self, base: impl AsRef<Path>) -> io::Result<()> {
        let base = base.as_ref();
        self.check_writable()?;
        fs::create_dir_all(base).map_err(|error| at(base, error))?;
        if !self.path().is_empty() {
            make_dirs(base, self.path(), true)?;
        }
        for entry in self.walk() {
            match entry {
                DirEntry::Dir(dir) => make_dirs(base, dir.path(), true)?,
                DirEntry::File(file) if self.is_first_at_its_path(file) => {
                    make_dirs(base, file.path(), false)?;
                    write_file(&place(base, file.path()), file.contents())?;
                }
                DirEntry::File(_) => {}
            }
        }
        Ok(())
    }

    fn check_writable(&self) -> io::Result<()> {
        if !self.path().is_empty() {
            check_path(self.path())?;
        }
        self.walk().try_for_each(|entry| {
            check_path(entry.path())?;
            check_kinds(self, entry)
        })
    }

    fn is_first_at_its_path(&self, file: &File<'_>) -> bool {
        self.file(file.path())
            .is_some_and(|first| core::ptr::eq(first, file))
    }
}

/// Makes sure each directory on the checked `path` below `base` exists, the last one
/// only when `last` is set, creating what is missing.
fn make_dirs(base: &Path, path: &str, last: bool) -> io::Result<()> {
    let mut dir = base.to_path_buf();
    let mut components = path.split('/').peekable();
    while let Some(component) = components.next() {
        if components.peek().is_none() && !last {
            break;
        }
        dir.push(component);
        make_dir(&dir)?;
    }
    Ok(())
}

fn make_dir(dir: &Path) -> io::Result<()> {
    match fs::symlink_metadata(dir) {
        Ok(meta) if meta.is_symlink() => Err(symlink(dir)),
        Ok(meta) if meta.is_dir() => Ok(()),
        Ok(_) => Err(at(
            dir,
            io::Error::new(
                io::ErrorKind::NotADirectory,
                "a file stands where a directory must go",
            ),
        )),
        Err(error) if error.kind() == io::ErrorKind::NotFound => {
            fs::create_dir(dir).map_err(|error| at(dir, error))
        }
        Err(error) => Err(at(dir, error)),
    }
}

fn write_file(file: &Path, contents: &[u8]) -> io::Result<()> {
    match fs::symlink_metadata(file) {
        Ok(meta) if meta.is_symlink() => return Err(symlink(file)),
        Ok(meta) if meta.is_dir() => {
            return Err(at(
                file,
                io::Error::new(
                    io::ErrorKind::IsADirectory,
                    "a directory stands where a file must go",
                ),
            ))
        }
        _ => {}
    }
    fs::write(file, contents).map_err(|error| at(file, error))
}

/// The error for a symbolic link found where an entry goes: following it could write
/// outside the base directory.
fn symlink(path: &Path) -> io::Error {
    at(
        path,
        io::Error::other("refusing to write through a symbolic link"),
    )
}

/// `error` with the path it concerns in front of its message.
fn at(path: &Path, error: io::Error) -> io::Error {
    io::Error::new(error.kind(), format!("{}: {error}", path.display()))
}
