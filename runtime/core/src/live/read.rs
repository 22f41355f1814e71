//! A file's bytes as the live walk takes them: a version is read once its
//! writer is done with it, whole through one open descriptor, and not read
//! again while the file is unchanged.
//!
//! A file is unchanged while its stamp is: its length, modification time and,
//! on Unix, its device and inode numbers and its status-change time. The
//! status-change time moves with every write, rename onto the name and change
//! of the times themselves, so a file replaced by one that keeps an older
//! modification time (`cp -p`, an unpacked archive) is seen; the inode number
//! changes when another file is renamed over it. Where the system reports
//! writers (`super::writers`), a file whose events say it changed is changed
//! too, whatever its stamp: file systems keep times in ticks, so a file
//! written twice within one tick can keep its stamp.
//!
//! A changed file's new version is read once its writer is done with it:
//! at once when the system reported that the writer closed it, else once its
//! stamp has held still for the settle time, [`SETTLE_TIME`] (or
//! [`SETTLE_TIME_WRITER_OPEN`] for a file a writer wrote and still holds
//! open), counted from the file's own times or from when the walk first saw
//! the stamp, whichever comes first (the file's times only where they moved
//! from the version served before); where the times are whole seconds (FAT
//! keeps two-second ones) they may lag the last write by [`COARSE_TICK`],
//! which the settle time adds. Until then the walk keeps the version it had,
//! or leaves out a file it never had. A read that a change overtakes (the
//! stamp before and after it differ, or an event came) is dropped the same
//! way, and the next look tries again.

use std::collections::HashMap;
use std::ffi::{OsStr, OsString};
use std::fs::{File, Metadata, OpenOptions};
use std::io::{self, Read};
use std::path::Path;
use std::sync::Arc;
use std::time::{Duration, Instant, SystemTime};

use super::writers::{Activity, Writer, Writers};
use super::{COARSE_TICK, SETTLE_TIME, SETTLE_TIME_WRITER_OPEN};

/// What tells a file's versions apart without reading it.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub(crate) struct Stamp {
    len: u64,
    modified: Option<SystemTime>,
    #[cfg(unix)]
    identity: (u64, u64),
    #[cfg(unix)]
    changed: (i64, i64),
}

impl Stamp {
    pub(crate) fn of(metadata: &Metadata) -> Stamp {
        #[cfg(unix)]
        use std::os::unix::fs::MetadataExt;
        Stamp {
            len: metadata.len(),
            modified: metadata.modified().ok(),
            #[cfg(unix)]
            identity: (metadata.dev(), metadata.ino()),
            #[cfg(unix)]
            changed: (metadata.ctime(), metadata.ctime_nsec()),
        }
    }

    /// The latest of the file's times.
    fn last_change(&self) -> Option<SystemTime> {
        #[cfg(unix)]
        let changed = u64::try_from(self.changed.0).ok().map(|seconds| {
            SystemTime::UNIX_EPOCH
                + Duration::new(seconds, u32::try_from(self.changed.1).unwrap_or(0))
        });
        #[cfg(not(unix))]
        let changed = None;
        self.modified.max(changed)
    }

    /// How long ago, at `now`, the file last changed by its times; nothing
    /// for a time in the future (another machine's clock) or none at all.
    fn age(&self, now: SystemTime) -> Option<Duration> {
        now.duration_since(self.last_change()?).ok()
    }

    /// How much later than its times the file may have last changed: times
    /// in whole seconds come from a file system that keeps no finer ones.
    /// Finer times tick at the kernel's clock, a few milliseconds, well
    /// within the settle time.
    fn tick_allowance(&self) -> Duration {
        let nanos = |time: Option<SystemTime>| {
            time.and_then(|time| time.duration_since(SystemTime::UNIX_EPOCH).ok())
                .map_or(0, |since| since.subsec_nanos())
        };
        #[cfg(unix)]
        let whole_seconds = nanos(self.modified) == 0 && self.changed.1 == 0;
        #[cfg(not(unix))]
        let whole_seconds = nanos(self.modified) == 0;
        if whole_seconds {
            COARSE_TICK
        } else {
            Duration::ZERO
        }
    }
}

/// How long a version that its writer closed must have been seen, or be old
/// by its times, before it is taken. The kernel makes a change visible (a
/// truncation's new length, say) a moment before it queues the event that
/// tells of it, so a file looked at in that moment seems closed by the writer
/// of its last version though its next writer has begun; waiting this long
/// lets that event arrive first.
pub(crate) const CLOSED_LAG: Duration = Duration::from_millis(5);

/// How far behind a change the kernel's coarse clock may stamp it: one tick
/// of the slowest kernel clock (100 Hz).
const STAMP_TICK: Duration = Duration::from_millis(10);

/// How long a version with `stamp` must hold still, by what is known of its
/// writer, before it is taken.
fn settle_time(stamp: &Stamp, activity: Activity) -> Duration {
    match activity.writer() {
        Writer::Closed => CLOSED_LAG,
        Writer::Open => SETTLE_TIME_WRITER_OPEN + stamp.tick_allowance(),
        Writer::Unknown => SETTLE_TIME + stamp.tick_allowance(),
    }
}

/// Whether the writer of the version with `stamp`, first seen at `since`, is
/// done with it at `now`: it held still for its settle time since the walk
/// first saw it, or by its times. The times tell of this version only where
/// they moved from those of `served`, the version served before: a file
/// system sets a truncated file's new length a moment before its new times,
/// so a file looked at in that moment has its last version's times, old
/// enough to pass, over the length of the next one.
fn done(
    stamp: &Stamp,
    activity: Activity,
    since: Instant,
    now: SystemTime,
    served: Option<&Stamp>,
) -> bool {
    let settle = settle_time(stamp, activity);
    // The lag after a close is shorter than a tick of the clock that stamps
    // the file's times, which may put them up to a tick before the change.
    let age = match activity.writer() {
        Writer::Closed => settle + STAMP_TICK + stamp.tick_allowance(),
        Writer::Open | Writer::Unknown => settle,
    };
    let times_moved = served.is_none_or(|served| served.last_change() != stamp.last_change());
    since.elapsed() >= settle || times_moved && stamp.age(now).is_some_and(|old| old >= age)
}

/// The version of a file served: its stamp, its bytes, and the count of
/// changes it was read at.
#[derive(Clone)]
struct Served {
    stamp: Stamp,
    contents: Arc<[u8]>,
    changed_at: u64,
}

/// One file as last seen, by the path the walk reads it through.
struct Cached {
    served: Option<Served>,
    /// A later version whose writer is not yet done: its stamp, and when the
    /// walk first saw it.
    pending: Option<(Stamp, Instant)>,
}

/// A regular file the walk met: its path, its status (links followed), and
/// its name in the directory watched as `dir`.
pub(crate) struct FileAt<'a> {
    pub(crate) path: &'a Path,
    pub(crate) status: &'a Metadata,
    pub(crate) dir: Option<i32>,
    pub(crate) name: &'a OsStr,
}

/// The files of the last walk. Each walk fills a new cache from the previous
/// one, so files that left the tree are forgotten.
pub(crate) struct FileCache {
    // Made with the first file: a map with the standard hasher cannot be
    // made in the constant that a `static` source starts from.
    files: Option<HashMap<OsString, Cached>>,
    /// The longest settle time of a file left out for now.
    waiting: Option<Duration>,
    /// Whether a file's new version, closed by its writer, waits only for
    /// the lag after a close.
    closing: bool,
}

impl FileCache {
    pub(crate) const fn new() -> FileCache {
        FileCache {
            files: None,
            waiting: None,
            closing: false,
        }
    }

    /// How long the files the walk left out, as their writers were not done,
    /// may take to be done; nothing where it left out none.
    pub(crate) fn waiting(&self) -> Option<Duration> {
        self.waiting
    }

    /// Whether a version its writer closed was held back for [`CLOSED_LAG`]
    /// alone, so that a walk that long after this one takes it.
    pub(crate) fn closing(&self) -> bool {
        self.closing
    }

    /// The bytes of `file` to serve: its version in `previous` while it is
    /// unchanged or its new version is not done, else read now; nothing for
    /// a file with no version done yet. Either way what is known goes into
    /// `self`.
    pub(crate) fn contents(
        &mut self,
        previous: &FileCache,
        writers: &mut Writers,
        file: FileAt<'_>,
    ) -> io::Result<Option<Arc<[u8]>>> {
        let stamp = Stamp::of(file.status);
        let activity = writers.activity(file.dir, file.name);
        let cached = previous
            .files
            .as_ref()
            .and_then(|files| files.get(file.path.as_os_str()));
        let served = cached.and_then(|cached| cached.served.clone());
        if let Some(served) = served
            .as_ref()
            .filter(|served| served.stamp == stamp && served.changed_at == activity.changed_at)
        {
            let contents = served.contents.clone();
            self.keep(file.path, Some(served.clone()), None);
            return Ok(Some(contents));
        }
        let since = match cached.and_then(|cached| cached.pending) {
            Some((pending, since)) if pending == stamp => since,
            _ => Instant::now(),
        };
        let before = served.as_ref().map(|served| &served.stamp);
        let read = if done(&stamp, activity, since, SystemTime::now(), before) {
            read_version(&file, stamp, activity, writers)?
        } else {
            self.closing |= activity.writer() == Writer::Closed;
            None
        };
        let Some(bytes) = read else {
            if served.is_none() {
                let settle = settle_time(&stamp, activity);
                self.waiting = self.waiting.max(Some(settle));
            }
            let contents = served.as_ref().map(|served| served.contents.clone());
            self.keep(file.path, served, Some((stamp, since)));
            return Ok(contents);
        };
        let contents: Arc<[u8]> = match &served {
            // Unchanged bytes keep their allocation, and with it the tree
            // that holds them.
            Some(served) if *served.contents == *bytes => served.contents.clone(),
            _ => bytes.into(),
        };
        let served = Served {
            stamp,
            contents: contents.clone(),
            changed_at: activity.changed_at,
        };
        self.keep(file.path, Some(served), None);
        Ok(Some(contents))
    }

    fn keep(&mut self, path: &Path, served: Option<Served>, pending: Option<(Stamp, Instant)>) {
        self.files
            .get_or_insert_with(HashMap::new)
            .insert(path.as_os_str().to_os_string(), Cached { served, pending });
    }
}

/// The version of `file` with `stamp`, whose writer is done with it, read
/// whole; nothing where a change overtook the read: the file's stamp is no
/// longer `stamp`, or changed during the read, or the system reported an
/// event of it since `activity`.
fn read_version(
    file: &FileAt<'_>,
    stamp: Stamp,
    activity: Activity,
    writers: &mut Writers,
) -> io::Result<Option<Vec<u8>>> {
    let read = read_once(file.path)?;
    // Every event of the read's own open and close is queued by now.
    writers.refresh();
    let overtaken = writers.activity(file.dir, file.name) != activity;
    match read {
        Some((bytes, after)) if after == stamp => Ok((!overtaken).then_some(bytes)),
        // Changed since the walk took its status, or during the read: a
        // writer had it open while the read did, which its events may not
        // tell.
        _ => {
            writers.lose_opens(file.dir, file.name);
            Ok(None)
        }
    }
}

/// Opens `path` for reading, with its status; a fifo put in the file's place
/// does not make this wait for a writer, and anything but a regular file is
/// refused.
fn open(path: &Path) -> io::Result<(File, Metadata)> {
    let mut options = OpenOptions::new();
    options.read(true);
    #[cfg(unix)]
    {
        use std::os::unix::fs::OpenOptionsExt;
        options.custom_flags(crate::write::OPEN_NONBLOCK);
    }
    let file = options.open(path)?;
    let status = file.metadata()?;
    if !status.is_file() {
        return Err(io::Error::other("not a regular file"));
    }
    Ok((file, status))
}

/// One read of the whole file at `path` with its stamp before and after: the
/// bytes and stamp where nothing changed in between, else nothing. The file
/// is closed when this returns.
fn read_once(path: &Path) -> io::Result<Option<(Vec<u8>, Stamp)>> {
    let (mut file, status) = open(path)?;
    let before = Stamp::of(&status);
    let mut bytes = Vec::with_capacity(usize::try_from(before.len).unwrap_or(0));
    file.read_to_end(&mut bytes)?;
    let after = Stamp::of(&file.metadata()?);
    Ok((before == after && bytes.len() as u64 == after.len).then_some((bytes, after)))
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn a_version_is_done_once_it_held_still_for_its_settle_time() {
        // Nothing known of the writer: the settle time alone decides.
        let unknown = Writers::new().activity(None, "f".as_ref());
        let stamp_at = |modified: SystemTime| Stamp {
            len: 0,
            modified: Some(modified),
            #[cfg(unix)]
            identity: (0, 0),
            #[cfg(unix)]
            changed: (
                0,
                modified
                    .duration_since(SystemTime::UNIX_EPOCH)
                    .unwrap()
                    .subsec_nanos()
                    .into(),
            ),
        };
        let fine = SystemTime::UNIX_EPOCH + Duration::new(1_700_000_000, 123_456_789);
        let whole = SystemTime::UNIX_EPOCH + Duration::from_secs(1_700_000_000);
        let just_now = Instant::now();
        let long_ago = just_now.checked_sub(Duration::from_secs(5));
        // Each case: the file's time, how long after it the walk asks, and
        // whether the walk first saw the stamp long ago.
        let cases = [
            (fine, Duration::ZERO, false, false),
            (fine, SETTLE_TIME / 2, false, false),
            (fine, SETTLE_TIME, false, true),
            (whole, SETTLE_TIME, false, false),
            (whole, SETTLE_TIME + COARSE_TICK, false, true),
            // A time in the future: only the walk's own clock tells.
            (fine + Duration::from_secs(60), Duration::ZERO, false, false),
            (fine + Duration::from_secs(60), Duration::ZERO, true, true),
        ];
        // Closed by its writer: taken once the events of a change made just
        // before the look have had time to arrive.
        let closed = Activity::closed(0);
        let closed_cases = [
            (fine, Duration::ZERO, false, false),
            (fine, CLOSED_LAG, false, false),
            (fine, CLOSED_LAG + STAMP_TICK, false, true),
            (fine, Duration::ZERO, true, true),
            (whole, CLOSED_LAG + STAMP_TICK, false, false),
        ];
        let all = cases
            .iter()
            .map(|&case| (unknown, case))
            .chain(closed_cases.iter().map(|&case| (closed, case)));
        for (activity, (time, after, seen_long_ago, expected)) in all {
            let since = match (seen_long_ago, long_ago) {
                (true, Some(long_ago)) => long_ago,
                (true, None) => continue,
                (false, _) => just_now,
            };
            assert_eq!(
                done(&stamp_at(time), activity, since, fine + after, None),
                expected,
                "{activity:?}: {time:?} asked {after:?} later, first seen long ago: {seen_long_ago}"
            );
        }
    }

    #[test]
    fn times_that_did_not_move_from_the_served_version_tell_nothing() {
        // A file cut short in place, looked at after its new length was set
        // and before its times were: the served version's times, long past.
        let saved = SystemTime::UNIX_EPOCH + Duration::new(1_700_000_000, 123_456_789);
        let served = Stamp {
            len: 300_000,
            modified: Some(saved),
            #[cfg(unix)]
            identity: (1, 2),
            #[cfg(unix)]
            changed: (1_700_000_000, 123_456_789),
        };
        let truncated = Stamp { len: 0, ..served };
        let later = saved + Duration::from_secs(1);
        let just_now = Instant::now();
        for activity in [
            Writers::new().activity(None, "f".as_ref()),
            Activity::closed(0),
        ] {
            let settle = settle_time(&truncated, activity);
            assert!(
                !done(&truncated, activity, just_now, later, Some(&served)),
                "{activity:?}: taken on its old times"
            );
            // Held still for its settle time on the walk's own clock, it is
            // a version: a rewrite within one tick of the file system's
            // clock keeps its times too.
            if let Some(seen) = just_now.checked_sub(settle) {
                assert!(done(&truncated, activity, seen, later, Some(&served)));
            }
            // Times that moved tell, as for a file never served.
            let rewritten = Stamp {
                modified: Some(saved + Duration::from_millis(1)),
                ..truncated
            };
            assert!(done(&rewritten, activity, just_now, later, Some(&served)));
            assert!(done(&truncated, activity, just_now, later, None));
        }
    }
}
