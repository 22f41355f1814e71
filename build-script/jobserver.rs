//! A client of the jobserver that cargo shares with its jobs (the protocol of
//! GNU make): each byte in the server's pipe is the right to run one more
//! process. This script owns one implicit right, as every job does; a byte
//! it takes is the right to run one more compiler beside it, and goes back
//! into the pipe when its token is dropped, so `cargo build -jN` never runs
//! more than N processes.
//!
//! Cargo names the server in `CARGO_MAKEFLAGS`: `--jobserver-auth=R,W` (two
//! inherited descriptors; older makes spell it `--jobserver-fds=R,W`) or
//! `--jobserver-auth=fifo:PATH` (a named pipe, as GNU make 4.4 makes them).
//!
//! A token is only ever taken when one is free at that moment: the script
//! never waits for one, since waiting would hold its own job idle. Where
//! the server is not one of these pipes (Windows names a semaphore), the
//! script keeps to its own job.

use std::fs::File;
use std::io::{Read, Write};
#[cfg(unix)]
use std::{
    env,
    fs::OpenOptions,
    os::fd::OwnedFd,
    os::unix::fs::{FileTypeExt, MetadataExt},
    os::unix::net::UnixStream,
};

// Only the pipes of unix systems are ever opened.
#[cfg_attr(not(unix), allow(dead_code))]
pub struct Jobserver {
    /// A description of the read end of our own, that never waits.
    read: File,
    write: File,
}

/// One right to run a process beside the script's own, taken from `server`
/// and given back to it when dropped: whoever holds the token holds the
/// right, for as long as it holds the token.
pub struct Token<'a> {
    server: &'a Jobserver,
    byte: u8,
}

impl Jobserver {
    /// The jobserver cargo passed, or `None` when there is none or this
    /// client cannot read it without waiting; the caller then runs on its
    /// own job.
    #[cfg(not(unix))]
    pub fn from_environment() -> Option<Jobserver> {
        None
    }

    /// The jobserver cargo passed, or `None` when there is none or this
    /// client cannot read it without waiting; the caller then runs on its
    /// own job.
    #[cfg(unix)]
    pub fn from_environment() -> Option<Jobserver> {
        let flags = env::var("CARGO_MAKEFLAGS").ok()?;
        let auth = server_argument(&flags)?;
        let (read_path, write_path) = match auth.strip_prefix("fifo:") {
            Some(path) => (path.to_string(), path.to_string()),
            None => {
                let (read, write) = auth.split_once(',')?;
                if !is_number(read) || !is_number(write) {
                    return None;
                }
                // A private description of each inherited end, so that reading
                // without waiting changes nothing for the other processes that
                // share the pipe. Linux offers it through /proc/self/fd;
                // elsewhere the descriptors stay unused.
                (
                    format!("/proc/self/fd/{read}"),
                    format!("/proc/self/fd/{write}"),
                )
            }
        };
        // The read end first: opening the write end of a named pipe waits
        // for a reader.
        let read = never_waiting(OpenOptions::new().read(true).open(&read_path).ok()?)?;
        let write = OpenOptions::new().write(true).open(&write_path).ok()?;
        // A descriptor number that cargo closed may since have been reused
        // for something else, another pipe included: the server is one pipe,
        // both of whose ends were named.
        let same = pipe_identity(&read)?;
        if pipe_identity(&write)? != same {
            return None;
        }
        Some(Jobserver { read, write })
    }

    /// A token if one is free now, else `None`.
    pub fn try_acquire(&self) -> Option<Token<'_>> {
        let mut byte = [0u8];
        // Anything but a byte is no token: nothing free (the read would
        // wait), or no server left (end of file). A read that cannot wait
        // is not interrupted.
        match (&self.read).read(&mut byte) {
            Ok(1) => Some(Token {
                server: self,
                byte: byte[0],
            }),
            _ => None,
        }
    }
}

impl Drop for Token<'_> {
    fn drop(&mut self) {
        // `write_all` retries an interrupted write. A server that can no
        // longer take the byte has ended, and nobody waits for it.
        let _ = (&self.server.write).write_all(&[self.byte]);
    }
}

#[cfg(unix)]
fn is_number(text: &str) -> bool {
    !text.is_empty() && text.bytes().all(|b| b.is_ascii_digit())
}

/// The device and inode of the pipe `file` is an end of; `None` for
/// anything but a pipe.
#[cfg(unix)]
fn pipe_identity(file: &File) -> Option<(u64, u64)> {
    let status = file.metadata().ok()?;
    if !status.file_type().is_fifo() {
        return None;
    }
    Some((status.dev(), status.ino()))
}

/// `file`, switched to reads that return at once when the pipe is empty.
/// The standard library has that switch for sockets only; on a socket it is
/// the descriptor's non-blocking mode (ioctl FIONBIO, or fcntl where that
/// is the system's way), which pipes have the same, so it is borrowed for
/// the pipe rather than typing the system's flag values here.
#[cfg(unix)]
fn never_waiting(file: File) -> Option<File> {
    let borrowed = UnixStream::from(OwnedFd::from(file));
    borrowed.set_nonblocking(true).ok()?;
    Some(File::from(OwnedFd::from(borrowed)))
}

/// The value of the last `--jobserver-auth=` (or of the older
/// `--jobserver-fds=`) in a MAKEFLAGS text: the last one is in force.
#[cfg(unix)]
fn server_argument(flags: &str) -> Option<&str> {
    let (mut auth, mut fds) = (None, None);
    for word in flags.split_whitespace() {
        if let Some(value) = word.strip_prefix("--jobserver-auth=") {
            auth = Some(value);
        } else if let Some(value) = word.strip_prefix("--jobserver-fds=") {
            fds = Some(value);
        }
    }
    auth.or(fds)
}
