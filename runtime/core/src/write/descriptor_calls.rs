//! Directories reached through descriptors, with the calls relative to an open
//! directory (`openat`, `mkdirat`, `renameat`, `unlinkat`, `readlinkat`), on the systems
//! whose flag values for them are declared here.
//!
//! Each step below the base is one call relative to the descriptor of the directory
//! above, made with `O_NOFOLLOW`, so no symbolic link is ever followed and no other
//! process can redirect a step by swapping a name between a check and a use: the call
//! that acts is the check. A file is created under a fresh name with `O_EXCL` (which
//! never opens an existing entry, link or fifo) and renamed over its real name, which
//! replaces whatever entry stood there without writing through it.

use std::ffi::{c_char, c_int, CString};
use std::fs::{self, OpenOptions};
use std::io::{self, Write};
use std::os::fd::{AsRawFd, FromRawFd, OwnedFd};
use std::os::unix::fs::OpenOptionsExt;
use std::path::Path;

use super::{create_unused, not_a_directory, DiskDir};

#[cfg(any(target_os = "linux", target_os = "android"))]
mod flags {
    use std::ffi::c_int;

    pub type Mode = u32;
    pub const O_WRONLY: c_int = 0o1;
    pub const O_CLOEXEC: c_int = 0o2000000;

    // The MIPS port kept the values of IRIX.
    cfg_either! {
        if #[cfg(any(
            target_arch = "mips",
            target_arch = "mips64",
            target_arch = "mips32r6",
            target_arch = "mips64r6"
        ))] {
            pub const O_CREAT: c_int = 0x100;
            pub const O_EXCL: c_int = 0x400;
            pub const O_NONBLOCK: c_int = 0x80;
        } else {
            pub const O_CREAT: c_int = 0o100;
            pub const O_EXCL: c_int = 0o200;
            pub const O_NONBLOCK: c_int = 0o4000;
        }
    }

    // These ports keep the two flags where the others keep O_DIRECT and O_LARGEFILE.
    cfg_either! {
        if #[cfg(any(
            target_arch = "arm",
            target_arch = "aarch64",
            target_arch = "powerpc",
            target_arch = "powerpc64",
            target_arch = "m68k"
        ))] {
            pub const O_DIRECTORY: c_int = 0o40000;
            pub const O_NOFOLLOW: c_int = 0o100000;
        } else {
            pub const O_DIRECTORY: c_int = 0o200000;
            pub const O_NOFOLLOW: c_int = 0o400000;
        }
    }
}

#[cfg(target_vendor = "apple")]
mod flags {
    use std::ffi::c_int;

    pub type Mode = u16;
    pub const O_WRONLY: c_int = 0x1;
    pub const O_NONBLOCK: c_int = 0x4;
    pub const O_NOFOLLOW: c_int = 0x100;
    pub const O_CREAT: c_int = 0x200;
    pub const O_EXCL: c_int = 0x800;
    pub const O_DIRECTORY: c_int = 0x10_0000;
    pub const O_CLOEXEC: c_int = 0x100_0000;
}

#[cfg(target_os = "freebsd")]
mod flags {
    use std::ffi::c_int;

    pub type Mode = u16;
    pub const O_WRONLY: c_int = 0x1;
    pub const O_NONBLOCK: c_int = 0x4;
    pub const O_NOFOLLOW: c_int = 0x100;
    pub const O_CREAT: c_int = 0x200;
    pub const O_EXCL: c_int = 0x800;
    pub const O_DIRECTORY: c_int = 0x2_0000;
    pub const O_CLOEXEC: c_int = 0x10_0000;
}

use flags::*;

/// The flag that keeps opening a fifo from waiting for a writer; the live
/// source opens every file it reads with it.
#[cfg(feature = "live")]
pub(crate) const OPEN_NONBLOCK: c_int = O_NONBLOCK;

/// The flags of the live source's inotify descriptor: reads that never wait,
/// and no copy of it in a program the process starts.
#[cfg(all(feature = "live", any(target_os = "linux", target_os = "android")))]
pub(crate) const WATCH_FLAGS: Option<c_int> = Some(O_NONBLOCK | O_CLOEXEC);

extern "C" {
    fn openat(dirfd: c_int, path: *const c_char, flags: c_int, ...) -> c_int;
    fn mkdirat(dirfd: c_int, path: *const c_char, mode: Mode) -> c_int;
    fn renameat(from_dir: c_int, from: *const c_char, to_dir: c_int, to: *const c_char) -> c_int;
    fn unlinkat(dirfd: c_int, path: *const c_char, flags: c_int) -> c_int;
    fn readlinkat(dirfd: c_int, path: *const c_char, buf: *mut c_char, size: usize) -> isize;
}

/// A directory the writer holds open.
pub(crate) struct Handle(OwnedFd);

/// Makes `base` with its missing parents and opens it. `base` is the caller's own path,
/// so links in it are followed, once; `O_NONBLOCK` keeps a fifo swapped in for it from
/// blocking the open.
pub(crate) fn open_base(base: &Path) -> io::Result<Handle> {
    fs::create_dir_all(base)?;
    let dir = OpenOptions::new()
        .read(true)
        .custom_flags(O_DIRECTORY | O_NONBLOCK)
        .open(base)?;
    Ok(Handle(dir.into()))
}

impl DiskDir for Handle {
    fn subdir(&self, name: &str) -> io::Result<Handle> {
        let name = c_name(name)?;
        // SAFETY: the descriptor is open and `name` is a NUL-terminated string.
        if unsafe { mkdirat(self.fd(), name.as_ptr(), 0o777) } != 0 {
            let error = io::Error::last_os_error();
            if error.kind() != io::ErrorKind::AlreadyExists {
                return Err(error);
            }
        }
        let flags = O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        // SAFETY: as above; no file is created, so no mode argument is read.
        let fd = unsafe { openat(self.fd(), name.as_ptr(), flags) };
        if fd < 0 {
            let error = io::Error::last_os_error();
            // Systems differ in what they report for a link here; ask the entry itself,
            // only to word the error.
            let mut byte: c_char = 0;
            // SAFETY: as above, and `byte` has room for the one byte asked for.
            let link = unsafe { readlinkat(self.fd(), name.as_ptr(), &mut byte, 1) } >= 0;
            return Err(match error.kind() {
                _ if link => not_a_directory(true),
                io::ErrorKind::NotADirectory => not_a_directory(false),
                _ => error,
            });
        }
        // SAFETY: `openat` just returned this descriptor and nothing else owns it.
        Ok(Handle(unsafe { OwnedFd::from_raw_fd(fd) }))
    }

    fn put_file(&self, name: &str, contents: &[u8]) -> io::Result<()> {
        let name = c_name(name)?;
        let (temp, file) = self.create_temp()?;
        let written = fs::File::from(file).write_all(contents);
        let result = written.and_then(|()| {
            // SAFETY: both names are NUL-terminated and the descriptor is open.
            let renamed = unsafe { renameat(self.fd(), temp.as_ptr(), self.fd(), name.as_ptr()) };
            match renamed {
                0 => Ok(()),
                _ => Err(io::Error::last_os_error()),
            }
        });
        if result.is_err() {
            // SAFETY: as above. `unlinkat` removes the entry under the call's own
            // temporary name, never what a link there would lead to.
            unsafe { unlinkat(self.fd(), temp.as_ptr(), 0) };
        }
        result
    }
}

impl Handle {
    fn fd(&self) -> c_int {
        self.0.as_raw_fd()
    }

    /// A new, empty file in this directory under an unused temporary name.
    fn create_temp(&self) -> io::Result<(CString, OwnedFd)> {
        let flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        create_unused(|temp| {
            let temp = c_name(temp)?;
            // SAFETY: `temp` is NUL-terminated, the descriptor is open, and the mode is
            // passed as the `int` that C's default promotion makes of `mode_t`.
            let fd = unsafe { openat(self.fd(), temp.as_ptr(), flags, 0o666 as c_int) };
            if fd < 0 {
                return Err(io::Error::last_os_error());
            }
            // SAFETY: `openat` just returned this descriptor and nothing else owns it.
            Ok((temp, unsafe { OwnedFd::from_raw_fd(fd) }))
        })
    }
}

/// `name` as the C string the calls take; names are checked for NUL before writing
/// starts, so this fails only if that check was skipped.
fn c_name(name: &str) -> io::Result<CString> {
    CString::new(name).map_err(|_| io::Error::from(io::ErrorKind::InvalidInput))
}
