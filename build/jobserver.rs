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

use std::fs::File;
use std::io::{Read, Write};
use std::sync::atomic::{AtomicU16, Ordering};
use std::sync::OnceLock;
#[cfg(unix)]
use std::{
    env,
    fs::OpenOptions,
    os::unix::fs::{FileTypeExt, MetadataExt, OpenOptionsExt},
};

// Only the pipes of unix systems are ever opened.
#[cfg_attr(not(unix), allow(dead_code))]
pub struct Jobserver {
    read: File,
    write: File,
}

/// One right to run a process, given back when dropped. The script needs
/// one at most, so this client holds one at most.
pub struct Token(());

/// The server, opened once for the whole run.
static SERVER: OnceLock<Option<Jobserver>> = OnceLock::new();

/// The byte of the token held now, above `HOLDING`; 0 for none.
/// `failure::fail` ends the process without running destructors, so it
/// gives the token back itself.
static HELD: AtomicU16 = AtomicU16::new(0);
const HOLDING: u16 = 0x100;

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
    // something else, another pipe included: the server is one pipe, both
    // of whose ends were named.
    let pipe = |file: &File| {
        let status = file.metadata().ok()?;
        status
            .file_type()
            .is_fifo()
            .then(|| (status.dev(), status.ino()))
    };
    let same = pipe(&read)?;
    (pipe(&write)? == same).then_some(Jobserver { read, write })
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
    /// A token if one is free now and none is held, else `None`.
    pub fn try_acquire(&self) -> Option<Token> {
        if HELD.load(Ordering::SeqCst) != 0 {
            return None;
        }
        let mut byte = [0u8];
        // Anything but a byte is no token: nothing free (the read would
        // wait), or no server left (end of file). A read that cannot wait
        // is not interrupted.
        if !matches!((&self.read).read(&mut byte), Ok(1)) {
            return None;
        }
        HELD.store(HOLDING | u16::from(byte[0]), Ordering::SeqCst);
        Some(Token(()))
    }
}

impl Drop for Token {
    fn drop(&mut self) {
        give_back();
    }
}

/// Gives the token held back to the server, once, whether its owner ends
/// or the whole run does.
pub fn give_back() {
    let held = HELD.swap(0, Ordering::SeqCst);
    if held == 0 {
        return;
    }
    if let Some(Some(server)) = SERVER.get() {
        // `write_all` retries an interrupted write. A server that can no
        // longer take the byte has ended, and nobody waits for it.
        let _ = (&server.write).write_all(&[held as u8]);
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
#[cfg(all(unix, not(any(target_os = "linux", target_os = "android"))))]
const O_NONBLOCK: i32 = 0x4;
