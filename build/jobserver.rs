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
//! never waits for one, since waiting would hold its own job idle. Where
//! the server is not one of these pipes (Windows names a semaphore), the
//! script keeps to its own job.

use std::env;
use std::fs::{File, OpenOptions};
use std::io::{ErrorKind, Read, Write};
#[cfg(unix)]
use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
use std::sync::{Mutex, OnceLock};

// Only the pipes of unix systems are ever opened.
#[cfg_attr(not(unix), allow(dead_code))]
pub struct Jobserver {
    read: File,
    write: File,
}

/// One right to run a process, given back when dropped.
pub struct Token {
    byte: u8,
}

/// The server, opened once for the whole run.
static SERVER: OnceLock<Option<Jobserver>> = OnceLock::new();

/// The bytes of the tokens held now. `failure::fail` ends the process
/// without running destructors, so it gives these back itself.
static HELD: Mutex<Vec<u8>> = Mutex::new(Vec::new());

/// The jobserver cargo passed, or `None` when there is none or this client
/// cannot read it without waiting; the caller then runs on its own job.
pub fn from_environment() -> Option<&'static Jobserver> {
    SERVER.get_or_init(open_from_environment).as_ref()
}

#[cfg(not(unix))]
fn open_from_environment() -> Option<Jobserver> {
    None
}

#[cfg(unix)]
fn open_from_environment() -> Option<Jobserver> {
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

impl Jobserver {
    /// A token if one is free now, else `None`.
    pub fn try_acquire(&self) -> Option<Token> {
        let mut byte = [0u8];
        loop {
            match (&self.read).read(&mut byte) {
                Ok(1) => break,
                Err(e) if e.kind() == ErrorKind::Interrupted => continue,
                // Nothing free (WouldBlock), or no server left (end of file).
                _ => return None,
            }
        }
        lock_held().push(byte[0]);
        Some(Token { byte: byte[0] })
    }
}

impl Drop for Token {
    fn drop(&mut self) {
        let mut held = lock_held();
        // Gone when `give_back_all` was first.
        if let Some(at) = held.iter().position(|&b| b == self.byte) {
            held.swap_remove(at);
            give_back(self.byte);
        }
    }
}

/// Gives every token held back to the server, for a run that ends now.
pub fn give_back_all() {
    for byte in lock_held().drain(..) {
        give_back(byte);
    }
}

fn give_back(byte: u8) {
    if let Some(Some(server)) = SERVER.get() {
        // `write_all` retries an interrupted write. A server that can no
        // longer take the byte has ended, and nobody waits for it.
        let _ = (&server.write).write_all(&[byte]);
    }
}

/// The held bytes, also after a thread panicked while holding the lock:
/// the list itself is never left half changed.
fn lock_held() -> std::sync::MutexGuard<'static, Vec<u8>> {
    HELD.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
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
#[cfg(all(unix, not(any(target_os = "linux", target_os = "android"))))]
const O_NONBLOCK: i32 = 0x4;
