//! Linux's inotify, as the live walk uses it: a watch on each directory it
//! lists, and, read without waiting when it needs them, the events of the
//! files in those directories since: opened, written, closed, created, moved
//! in or out, removed. The descriptor is closed when this is dropped, and no
//! program the process starts inherits it.

use std::ffi::{c_char, c_int, CString, OsString};
use std::fs::File;
use std::io::{self, Read};
use std::os::fd::{AsRawFd, FromRawFd, OwnedFd};
use std::os::unix::ffi::{OsStrExt, OsStringExt};
use std::path::Path;

extern "C" {
    fn inotify_init1(flags: c_int) -> c_int;
    fn inotify_add_watch(fd: c_int, path: *const c_char, mask: u32) -> c_int;
    fn inotify_rm_watch(fd: c_int, wd: c_int) -> c_int;
}

// The event bits, the same on every Linux port.
const IN_MODIFY: u32 = 0x2;
const IN_ATTRIB: u32 = 0x4;
const IN_CLOSE_WRITE: u32 = 0x8;
const IN_CLOSE_NOWRITE: u32 = 0x10;
const IN_OPEN: u32 = 0x20;
const IN_MOVED_FROM: u32 = 0x40;
const IN_MOVED_TO: u32 = 0x80;
const IN_CREATE: u32 = 0x100;
const IN_DELETE: u32 = 0x200;
const IN_Q_OVERFLOW: u32 = 0x4000;
const IN_IGNORED: u32 = 0x8000;
const IN_ONLYDIR: u32 = 0x0100_0000;
const IN_ISDIR: u32 = 0x4000_0000;

/// What a watch reports of a directory's files.
const WATCHED: u32 = IN_MODIFY
    | IN_ATTRIB
    | IN_CLOSE_WRITE
    | IN_CLOSE_NOWRITE
    | IN_OPEN
    | IN_MOVED_FROM
    | IN_MOVED_TO
    | IN_CREATE
    | IN_DELETE;

/// The fixed part of an event: watch, mask, cookie, length of the name.
const HEADER: usize = 16;

/// What happened to the file `name` of the directory watched as `dir`.
#[derive(Clone, Debug, PartialEq, Eq)]
pub(super) struct Event {
    pub(super) dir: i32,
    pub(super) name: OsString,
    pub(super) change: Change,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(super) enum Change {
    Opened,
    /// Closed by a process that had it open for writing, or not.
    Closed {
        wrote: bool,
    },
    /// Written or truncated.
    Modified,
    /// Its times, mode or owner set.
    Attributes,
    Created,
    Removed,
    /// Renamed away; the cookie pairs it with where it went.
    MovedFrom(u32),
    /// Renamed onto this name.
    MovedTo(u32),
    /// Events were lost: the queue was full. `dir` and `name` mean nothing.
    Overflow,
    /// The watch is gone: its directory was removed, or the watch taken off.
    Unwatched,
}

pub(super) struct Inotify(File);

impl Inotify {
    /// A new inotify descriptor; `None` where the system gives none (too
    /// many instances, or a kernel without it).
    pub(super) fn new() -> Option<Inotify> {
        let flags = crate::write::WATCH_FLAGS?;
        // SAFETY: a plain call; its result is checked.
        let fd = unsafe { inotify_init1(flags) };
        if fd < 0 {
            return None;
        }
        // SAFETY: `fd` was just opened and is owned by nothing else.
        Some(Inotify(File::from(unsafe { OwnedFd::from_raw_fd(fd) })))
    }

    /// Watches the directory at `path` (links followed), or gives the watch it
    /// already has; `None` where it cannot be watched (the system's limit on
    /// watches reached, or no longer a directory).
    pub(super) fn watch(&self, path: &Path) -> Option<i32> {
        let path = CString::new(path.as_os_str().as_bytes()).ok()?;
        // SAFETY: the descriptor is open and `path` is a C string.
        let wd =
            unsafe { inotify_add_watch(self.0.as_raw_fd(), path.as_ptr(), WATCHED | IN_ONLYDIR) };
        (wd >= 0).then_some(wd)
    }

    /// Takes off the watch `dir`; its last event is `Unwatched`.
    pub(super) fn unwatch(&self, dir: i32) {
        // SAFETY: a plain call on an open descriptor; an unknown watch is an
        // error that changes nothing.
        unsafe { inotify_rm_watch(self.0.as_raw_fd(), dir) };
    }

    /// Every event queued since the last call, oldest first, given to `each`.
    pub(super) fn read_events(&mut self, mut each: impl FnMut(Event)) {
        let mut buffer = [0_u8; 16 * 1024];
        loop {
            let read = match self.0.read(&mut buffer) {
                Ok(read) => read,
                Err(error) if error.kind() == io::ErrorKind::Interrupted => continue,
                // `WouldBlock`: nothing more queued. Any other error is taken
                // for lost events.
                Err(error) => {
                    if error.kind() != io::ErrorKind::WouldBlock {
                        each(Event {
                            dir: -1,
                            name: OsString::new(),
                            change: Change::Overflow,
                        });
                    }
                    return;
                }
            };
            parse(&buffer[..read], &mut each);
        }
    }
}

/// The events of one read, which holds whole events only.
fn parse(mut bytes: &[u8], each: &mut impl FnMut(Event)) {
    let word = |bytes: &[u8], at: usize| {
        u32::from_ne_bytes([bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]])
    };
    while bytes.len() >= HEADER {
        let dir = word(bytes, 0) as i32;
        let mask = word(bytes, 4);
        let cookie = word(bytes, 8);
        let length = word(bytes, 12) as usize;
        let Some(name) = bytes.get(HEADER..HEADER + length) else {
            return;
        };
        // The name is padded with NULs to a multiple of the header's words.
        let end = name.iter().position(|&byte| byte == 0).unwrap_or(length);
        let name = OsString::from_vec(name[..end].to_vec());
        bytes = &bytes[HEADER + length..];
        if mask & IN_ISDIR != 0 {
            // Only files' versions are followed; the walk lists directories.
            continue;
        }
        let changes = [
            (IN_Q_OVERFLOW, Change::Overflow),
            (IN_CREATE, Change::Created),
            (IN_MOVED_TO, Change::MovedTo(cookie)),
            (IN_OPEN, Change::Opened),
            (IN_MODIFY, Change::Modified),
            (IN_ATTRIB, Change::Attributes),
            (IN_CLOSE_WRITE, Change::Closed { wrote: true }),
            (IN_CLOSE_NOWRITE, Change::Closed { wrote: false }),
            (IN_MOVED_FROM, Change::MovedFrom(cookie)),
            (IN_DELETE, Change::Removed),
            (IN_IGNORED, Change::Unwatched),
        ];
        for (bits, change) in changes {
            if mask & bits != 0 {
                each(Event {
                    dir,
                    name: name.clone(),
                    change,
                });
            }
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn a_watched_directory_reports_a_file_written_and_closed() {
        let Some(mut inotify) = Inotify::new() else {
            return;
        };
        let dir = crate::test_support::scratch_path("trove-live-inotify");
        std::fs::create_dir_all(&dir).unwrap();
        let wd = inotify.watch(&dir).unwrap();
        assert_eq!(inotify.watch(&dir), Some(wd), "one watch per directory");
        assert_eq!(inotify.watch(&dir.join("missing")), None);
        std::fs::write(dir.join("f"), b"x").unwrap();
        std::fs::rename(dir.join("f"), dir.join("g")).unwrap();
        let mut changes = Vec::new();
        inotify.read_events(|event| {
            assert_eq!(event.dir, wd);
            changes.push((event.name.into_string().unwrap(), event.change));
        });
        let f = |change| ("f".to_string(), change);
        assert_eq!(
            changes[..4],
            [
                f(Change::Created),
                f(Change::Opened),
                f(Change::Modified),
                f(Change::Closed { wrote: true })
            ]
        );
        let cookie = match changes[4] {
            (ref name, Change::MovedFrom(cookie)) if name == "f" => cookie,
            ref other => panic!("not the rename: {other:?}"),
        };
        assert_eq!(changes[5..], [("g".to_string(), Change::MovedTo(cookie))]);
        std::fs::remove_dir_all(&dir).unwrap();
        let mut last = None;
        inotify.read_events(|event| last = Some(event.change));
        assert_eq!(last, Some(Change::Unwatched));
    }
}
