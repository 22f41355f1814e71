//! A client of the jobserver that cargo shares with its jobs (the protocol of
//! GNU make): each byte in the server's pipe is the right to run one more
//! process. This script owns one implicit right, as every job does, and
//! takes one byte for each further compiler it runs at once, giving it back
//! when that compiler ends, so `cargo build -jN` never runs more than N
//! processes however many sources there are.
//!
//! Cargo names the server in `CARGO_MAKEFLAGS`, as `--jobserver-auth=R,W`
//! (two inherited descriptors) or `--jobserver-auth=fifo:PATH` (a named
//! pipe, as GNU make 4.4 makes them).

use std::env;
use std::ffi::{c_int, c_short, c_void};
use std::fs::{File, OpenOptions};
use std::io;
use std::os::unix::fs::OpenOptionsExt;
use std::os::unix::io::{AsRawFd, RawFd};
use std::time::Duration;

pub struct Jobserver {
    read: Handle,
    write: Handle,
}

/// One right to run a process, given back when dropped.
pub struct Token<'a> {
    server: &'a Jobserver,
    byte: u8,
}

/// A descriptor this client opened itself, or one it inherited and must
/// leave open for the others that share it.
enum Handle {
    Opened(File),
    Inherited(RawFd),
}

impl Handle {
    fn fd(&self) -> RawFd {
        match self {
            Handle::Opened(file) => file.as_raw_fd(),
            Handle::Inherited(fd) => *fd,
        }
    }
}

/// The jobserver cargo passed, or `None` when there is none or it cannot be
/// used; the caller then keeps to `NUM_JOBS` alone.
pub fn from_environment() -> Option<Jobserver> {
    let flags = env::var("CARGO_MAKEFLAGS").ok()?;
    let auth = server_argument(&flags)?;
    if let Some(path) = auth.strip_prefix("fifo:") {
        // The read end first: opening the write end of a named pipe waits
        // for a reader.
        let read = OpenOptions::new()
            .read(true)
            .custom_flags(O_NONBLOCK)
            .open(path)
            .ok()?;
        let write = OpenOptions::new().write(true).open(path).ok()?;
        return Some(Jobserver {
            read: Handle::Opened(read),
            write: Handle::Opened(write),
        });
    }
    let (read, write) = auth.split_once(',')?;
    let (read, write): (RawFd, RawFd) = (read.parse().ok()?, write.parse().ok()?);
    if !is_open(read) || !is_open(write) {
        return None;
    }
    Some(Jobserver {
        read: reopen_nonblocking(read).map_or(Handle::Inherited(read), Handle::Opened),
        write: Handle::Inherited(write),
    })
}

/// The value of the last `--jobserver-auth=` (or of the older
/// `--jobserver-fds=`) in a MAKEFLAGS text: the last one is in force.
fn server_argument(flags: &str) -> Option<&str> {
    let last = |prefix: &str| {
        flags
            .split_whitespace()
            .filter_map(|word| word.strip_prefix(prefix))
            .next_back()
    };
    last("--jobserver-auth=").or_else(|| last("--jobserver-fds="))
}

/// A private, non-blocking description of the inherited pipe, where the
/// system offers one (`/proc/self/fd` on Linux), so that a byte another
/// process takes first leaves this client waiting in `poll` rather than in
/// `read`. Setting O_NONBLOCK on the inherited descriptor itself would
/// change it for every process that shares it.
fn reopen_nonblocking(fd: RawFd) -> Option<File> {
    OpenOptions::new()
        .read(true)
        .custom_flags(O_NONBLOCK)
        .open(format!("/proc/self/fd/{fd}"))
        .ok()
}

impl Jobserver {
    /// A token if one becomes free within `wait`, else `None`.
    pub fn try_acquire(&self, wait: Duration) -> Option<Token<'_>> {
        let mut poll_fd = PollFd {
            fd: self.read.fd(),
            events: POLLIN,
            revents: 0,
        };
        let millis = c_int::try_from(wait.as_millis()).unwrap_or(c_int::MAX);
        // SAFETY: one valid pollfd, and its count.
        if unsafe { poll(&mut poll_fd, 1, millis) } <= 0 {
            return None;
        }
        let mut byte = 0u8;
        // SAFETY: reads at most one byte into `byte`.
        let read = unsafe { read(self.read.fd(), (&mut byte as *mut u8).cast(), 1) };
        (read == 1).then_some(Token { server: self, byte })
    }
}

impl Drop for Token<'_> {
    fn drop(&mut self) {
        loop {
            // SAFETY: writes the one byte of `self.byte`.
            let written =
                unsafe { write(self.server.write.fd(), (&self.byte as *const u8).cast(), 1) };
            if written == 1 || io::Error::last_os_error().kind() != io::ErrorKind::Interrupted {
                break;
            }
        }
    }
}

fn is_open(fd: RawFd) -> bool {
    // SAFETY: F_GETFD only reads the descriptor's flags.
    fd >= 0 && unsafe { fcntl(fd, F_GETFD) } != -1
}

#[repr(C)]
struct PollFd {
    fd: c_int,
    events: c_short,
    revents: c_short,
}

#[cfg(any(target_os = "linux", target_os = "android"))]
type PollCount = std::ffi::c_ulong;
#[cfg(not(any(target_os = "linux", target_os = "android")))]
type PollCount = std::ffi::c_uint;

// The same values on Linux, the BSDs and macOS, except O_NONBLOCK.
const POLLIN: c_short = 0x1;
const F_GETFD: c_int = 1;
#[cfg(any(target_os = "linux", target_os = "android"))]
const O_NONBLOCK: c_int = 0o4000;
#[cfg(not(any(target_os = "linux", target_os = "android")))]
const O_NONBLOCK: c_int = 0x4;

extern "C" {
    fn poll(fds: *mut PollFd, count: PollCount, timeout: c_int) -> c_int;
    fn read(fd: c_int, buffer: *mut c_void, count: usize) -> isize;
    fn write(fd: c_int, buffer: *const c_void, count: usize) -> isize;
    fn fcntl(fd: c_int, command: c_int, ...) -> c_int;
}
