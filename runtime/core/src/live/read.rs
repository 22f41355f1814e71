//! A file's bytes as the live walk takes them: read whole through one open
//! descriptor, never torn by a writer, and not read again while the file is
//! unchanged.
//!
//! A file is unchanged while its stamp is: its length, modification time and,
//! on Unix, its device and inode numbers and its status-change time. The
//! status-change time moves with every write, rename onto the name and change
//! of the times themselves, so a file replaced by one that keeps an older
//! modification time (`cp -p`, an unpacked archive) is seen; the inode number
//! changes when another file is renamed over it.
//!
//! File systems keep times in ticks (a few milliseconds, or seconds on some),
//! so a file written twice within one tick can keep its stamp. A file whose
//! times are younger than a tick's bound when it is read ([`SETTLING_FINE`],
//! or [`SETTLING`] where the times are whole seconds) is therefore read again
//! on every walk until they are older, and read twice each time, until two
//! reads agree: a writer that rewrites a file in place without changing its
//! length or its (already updated) times is caught that way.

use std::collections::HashMap;
use std::ffi::OsString;
use std::fs::{File, Metadata, OpenOptions};
use std::io::{self, Read};
use std::path::Path;
use std::sync::Arc;
use std::time::{Duration, SystemTime};

use super::{SETTLING, SETTLING_FINE};

/// How many reads of a file that keeps changing are tried before the walk
/// gives up on it for this look (about a tenth of a second).
const ATTEMPTS: usize = 100;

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

    /// Whether the file's times are too recent, at `now`, to tell a later
    /// write from this version. A time in the future (another machine's
    /// clock) is recent too.
    fn settling(&self, now: SystemTime) -> bool {
        match self.last_change() {
            Some(changed) => now
                .duration_since(changed)
                .map_or(true, |age| age < self.tick_bound()),
            None => true,
        }
    }

    /// How long a time of this file may keep its value across writes: the
    /// file system's tick, bounded. Times in whole seconds come from a file
    /// system that keeps no finer ones (FAT keeps two); finer times tick at
    /// the kernel's clock, a few milliseconds.
    fn tick_bound(&self) -> Duration {
        let nanos = |time: Option<SystemTime>| {
            time.and_then(|time| time.duration_since(SystemTime::UNIX_EPOCH).ok())
                .map_or(0, |since| since.subsec_nanos())
        };
        #[cfg(unix)]
        let whole_seconds = nanos(self.modified) == 0 && self.changed.1 == 0;
        #[cfg(not(unix))]
        let whole_seconds = nanos(self.modified) == 0;
        if whole_seconds {
            SETTLING
        } else {
            SETTLING_FINE
        }
    }
}

/// One file's bytes as last read, by the path the walk reads it through.
struct Cached {
    stamp: Stamp,
    contents: Arc<[u8]>,
    settled: bool,
}

/// The bytes of the files of the last walk. Each walk fills a new cache from
/// the previous one, so files that left the tree are forgotten.
pub(crate) struct FileCache {
    // Made with the first file: a map with the standard hasher cannot be
    // made in the constant that a `static` source starts from.
    files: Option<HashMap<OsString, Cached>>,
}

impl FileCache {
    pub(crate) const fn new() -> FileCache {
        FileCache { files: None }
    }

    /// The bytes of the regular file `path`, whose status (links followed)
    /// the walk just took: from `previous` when the file is unchanged, else
    /// read now. Either way they go into `self`.
    pub(crate) fn contents(
        &mut self,
        previous: &FileCache,
        path: &Path,
        status: &Metadata,
    ) -> io::Result<Arc<[u8]>> {
        let stamp = Stamp::of(status);
        let cached = previous
            .files
            .as_ref()
            .and_then(|files| files.get(path.as_os_str()));
        let (contents, stamp, settled) = match cached {
            Some(cached) if cached.settled && cached.stamp == stamp => {
                (cached.contents.clone(), stamp, true)
            }
            _ => match (read_whole(path)?, cached) {
                // Unchanged bytes keep their allocation, and with it the
                // tree that holds them.
                (Some((bytes, stamp, settled)), Some(cached)) if *cached.contents == *bytes => {
                    (cached.contents.clone(), stamp, settled)
                }
                (Some((bytes, stamp, settled)), _) => (bytes.into(), stamp, settled),
                // A file being written all the time: the last whole version
                // read stays until one holds still.
                (None, Some(cached)) => (cached.contents.clone(), cached.stamp, false),
                (None, None) => return Err(io::Error::other("the file changed during every read")),
            },
        };
        self.keep(
            path,
            Cached {
                stamp,
                contents: contents.clone(),
                settled,
            },
        );
        Ok(contents)
    }

    fn keep(&mut self, path: &Path, cached: Cached) {
        self.files
            .get_or_insert_with(HashMap::new)
            .insert(path.as_os_str().to_os_string(), cached);
    }
}

/// The whole file at `path`, as it stood at one moment, its stamp, and
/// whether that stamp will tell the next change (the file has settled); or
/// nothing, when the file never held still for a whole read.
fn read_whole(path: &Path) -> io::Result<Option<(Vec<u8>, Stamp, bool)>> {
    let mut file = open(path)?;
    let mut last = None;
    for attempt in 0..ATTEMPTS {
        if attempt >= 2 {
            // Give a writer in the middle of its work the time to finish.
            std::thread::sleep(Duration::from_millis(1));
        }
        let Some((bytes, stamp)) = read_once(&mut file)? else {
            continue;
        };
        let settled = !stamp.settling(SystemTime::now());
        if settled || last.as_ref() == Some(&bytes) {
            return Ok(Some((bytes, stamp, settled)));
        }
        last = Some(bytes);
    }
    Ok(None)
}

/// Opens `path` for reading; a fifo put in the file's place does not make
/// this wait for a writer, and anything but a regular file is refused.
fn open(path: &Path) -> io::Result<File> {
    let mut options = OpenOptions::new();
    options.read(true);
    #[cfg(unix)]
    {
        use std::os::unix::fs::OpenOptionsExt;
        options.custom_flags(crate::write::OPEN_NONBLOCK);
    }
    let file = options.open(path)?;
    if !file.metadata()?.is_file() {
        return Err(io::Error::other("not a regular file"));
    }
    Ok(file)
}

/// One read of the whole open file with its stamp before and after: the
/// bytes and stamp where nothing changed in between, else nothing.
fn read_once(file: &mut File) -> io::Result<Option<(Vec<u8>, Stamp)>> {
    let before = Stamp::of(&file.metadata()?);
    let bytes = read_any(file)?;
    let after = Stamp::of(&file.metadata()?);
    Ok((before == after && bytes.len() as u64 == after.len).then_some((bytes, after)))
}

fn read_any(file: &mut File) -> io::Result<Vec<u8>> {
    use std::io::{Seek, SeekFrom};
    file.seek(SeekFrom::Start(0))?;
    let mut bytes = Vec::new();
    file.read_to_end(&mut bytes)?;
    Ok(bytes)
}

#[cfg(test)]
mod tests {
    use super::*;

    /// A cache that holds `contents` for `path` under the stamp `stamp`.
    fn cache_holding(path: &Path, stamp: Stamp, contents: &[u8], settled: bool) -> FileCache {
        let mut cache = FileCache::new();
        cache.keep(
            path,
            Cached {
                stamp,
                contents: contents.into(),
                settled,
            },
        );
        cache
    }

    #[test]
    fn a_file_is_read_only_when_its_stamp_or_its_settling_says_so() {
        let dir = crate::test_support::scratch_path("trove-live-read");
        std::fs::create_dir_all(&dir).unwrap();
        let path = dir.join("f");
        std::fs::write(&path, b"on disk").unwrap();
        let status = std::fs::metadata(&path).unwrap();
        let stamp = Stamp::of(&status);
        let mut other = stamp;
        other.len += 1;
        // What the cache holds, "cached", stands for bytes read before; only
        // a read gives "on disk".
        let cases: [(Stamp, bool, &[u8]); 3] = [
            (stamp, true, b"cached"),
            (stamp, false, b"on disk"),
            (other, true, b"on disk"),
        ];
        for (cached_stamp, settled, expected) in cases {
            let previous = cache_holding(&path, cached_stamp, b"cached", settled);
            let mut next = FileCache::new();
            let contents = next.contents(&previous, &path, &status).unwrap();
            assert_eq!(&*contents, expected, "{cached_stamp:?} settled {settled}");
            assert!(next.files.unwrap().contains_key(path.as_os_str()));
        }
        std::fs::remove_dir_all(&dir).unwrap();
    }

    #[test]
    fn times_are_settling_for_a_while_and_in_the_future() {
        let now = SystemTime::now();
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
        let after = |time: SystemTime, by: Duration| stamp_at(time).settling(time + by);
        assert!(after(fine, Duration::ZERO));
        assert!(stamp_at(now + Duration::from_secs(60)).settling(now));
        assert!(!after(fine, SETTLING_FINE));
        assert!(after(whole, SETTLING_FINE));
        assert!(!after(whole, SETTLING));
    }
}
