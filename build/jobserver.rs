//! A client of the jobserver that cargo shares with its jobs (the protocol of
//! GNU make): each byte in the server's pipe is the right to run one more
//! process. This script owns one implicit right, as every job does; a byte
//! it takes is the right to run one more compiler beside it, and goes back
//! into the pipe when the token is dropped, so `cargo build -jN` never runs
//! more than N processes.
//!
//! Cargo names the server in `CARGO_MAKEFLAGS`: `--jobserver-auth=R,W` (two
//! inherited descriptors; older makes spell it `--jobserver-fds=R,W`) or
//! `--jobserver-auth=fifo:PATH` (a named pipe, as GNU make 4.4 makes them).
//!
//! A token is only ever taken when one is free at that moment: the script
//! never waits for one, since waiting would hold its own job idle.

use std::env;
use std::fs::{File, OpenOptions};
use std::io::{ErrorKind, Read, Write};
use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};

pub struct Jobserver {
    read: File,
    write: File,
}

/// One right to run a process, given back when dropped.
pub struct Token<'a> {
    server: &'a Jobserver,
    byte: u8,
}

/// The jobserver cargo passed, or `None` when there is none or this client
/// cannot read it without waiting; the caller then runs on its own job.
pub fn from_environment() -> Option<Jobserver> {
    let flags = env::var("CARGO_MAKEFLAGS").ok()?;
    let auth = server_argument(&flags)?;
    let (read_path, write_path) = match auth.strip_prefix("fifo:") {
        Some(path) => (path.to_string(), path.to_string()),
        None => {
            let (read, write) = auth.split_once(',')?;
            let number = |s: &str| !s.is_empty() && s.bytes().all(|b| b.is_ascii_digit());
            if !number(read) || !number(write) {
                return None;
            }
            // A private description of each inherited end, so that reading
            // without waiting (O_NONBLOCK) changes nothing for the other
            // processes that share the pipe. Linux offers it through
            // /proc/self/fd; elsewhere the descriptors stay unused.
            (
                format!("/proc/self/fd/{read}"),
                format!("/proc/self/fd/{write}"),
            )
        }
    };
    // The read end first: opening the write end of a named pipe waits for
    // a reader.
    let read = OpenOptions::new()
        .read(true)
        .custom_flags(O_NONBLOCK)
        .open(&read_path)
        .ok()?;
    let write = OpenOptions::new().write(true).open(&write_path).ok()?;
    // A descriptor number that cargo closed may since have been reused for
    // something else; only a pipe is the server.
    let is_pipe = |file: &File| file.metadata().is_ok_and(|m| m.file_type().is_fifo());
    (is_pipe(&read) && is_pipe(&write)).then_some(Jobserver { read, write })
}

/// The value of the last `--jobserver-auth=` (or of the older
/// `--jobserver-fds=`) in a MAKEFLAGS text: the last one is in force.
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

impl Jobserver {
    /// A token if one is free now, else `None`.
    pub fn try_acquire(&self) -> Option<Token<'_>> {
        let mut byte = [0u8];
        loop {
            match (&self.read).read(&mut byte) {
                Ok(1) => {
                    return Some(Token {
                        server: self,
                        byte: byte[0],
                    })
                }
                Err(e) if e.kind() == ErrorKind::Interrupted => continue,
                // Nothing free (WouldBlock), or no server left (end of file).
                _ => return None,
            }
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

// Linux's value on most processors; the MIPS port kept IRIX's, SPARC
// SunOS's, and the BSDs with macOS have their own.
#[cfg(all(
    any(target_os = "linux", target_os = "android"),
    not(any(
        target_arch = "mips",
        target_arch = "mips64",
        target_arch = "mips32r6",
        target_arch = "mips64r6",
        target_arch = "sparc64"
    ))
))]
const O_NONBLOCK: i32 = 0o4000;
#[cfg(all(
    any(target_os = "linux", target_os = "android"),
    any(
        target_arch = "mips",
        target_arch = "mips64",
        target_arch = "mips32r6",
        target_arch = "mips64r6"
    )
))]
const O_NONBLOCK: i32 = 0x80;
#[cfg(all(target_os = "linux", target_arch = "sparc64"))]
const O_NONBLOCK: i32 = 0x4000;
#[cfg(not(any(target_os = "linux", target_os = "android")))]
const O_NONBLOCK: i32 = 0x4;
