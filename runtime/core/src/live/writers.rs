//! What the system tells of the writers of a tree's files, and what the walk
//! concludes from it: whether the writer of a file's latest version is done
//! with it.
//!
//! On Linux each directory the walk lists is watched (`super::inotify`), and
//! the events of its files say who has a file open, whether it was written
//! since its last writer closed it, and how many times it changed, so a
//! version is taken as its writer closes it (a few milliseconds after:
//! `read::CLOSED_LAG`), and a file rewritten within one tick of the file
//! system's clock is read again though its stamp stayed. A write that no close of a writer followed yet holds the version
//! back, up to [`SETTLE_TIME_WRITER_OPEN`](super::SETTLE_TIME_WRITER_OPEN).
//! A close tells that no one has the file open only for a file followed from
//! its creation in a watched directory, or from the first close of a writer
//! after its directory was watched, since opens made before the watch went
//! unseen. Elsewhere, and for files not followed, the walk waits for a
//! version to hold still ([`SETTLE_TIME`](super::SETTLE_TIME)).

use std::collections::{HashMap, HashSet};
use std::ffi::{OsStr, OsString};
use std::fs::Metadata;
use std::path::{Path, PathBuf};

#[cfg(any(target_os = "linux", target_os = "android"))]
use super::inotify::{Change, Event, Inotify};

/// What is known of the writers of one file, as of the last events read.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub(crate) struct Activity {
    /// The number of the last event that changed the file (or, for a file of
    /// which nothing is known, of the last time everything was forgotten):
    /// a file read at one number and found at another has changed.
    pub(crate) changed_at: u64,
    /// How many opens of it are not yet closed, as far as seen.
    opens: u32,
    /// Whether every open since it was followed has been seen.
    followed: bool,
    /// Whether it was written since its last writer closed it.
    writing: bool,
}

/// Whether the writer of a file's latest version is done with it.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub(crate) enum Writer {
    /// Closed by its writer, and open to no one.
    Closed,
    /// Written, and not yet closed by a process that wrote it.
    Open,
    /// Nothing is known: not followed, or open to a process that may be
    /// reading it.
    Unknown,
}

impl Activity {
    const fn unknown(changed_at: u64) -> Activity {
        Activity {
            changed_at,
            opens: 0,
            followed: false,
            writing: false,
        }
    }

    /// A file whose writer closed it and that no one has open.
    #[cfg(test)]
    pub(crate) const fn closed(changed_at: u64) -> Activity {
        Activity {
            followed: true,
            ..Activity::unknown(changed_at)
        }
    }

    pub(crate) fn writer(&self) -> Writer {
        match self {
            // Whoever wrote it last has not closed it, whether its open was
            // seen or not.
            Activity { writing: true, .. } => Writer::Open,
            Activity {
                followed: true,
                opens: 0,
                ..
            } => Writer::Closed,
            _ => Writer::Unknown,
        }
    }
}

/// The watches of a live tree and what their events told.
pub(crate) struct Writers {
    // Made at the first look: a map with the standard hasher cannot be made
    // in the constant that a `static` source starts from.
    known: Option<Box<Known>>,
}

struct Known {
    #[cfg(any(target_os = "linux", target_os = "android"))]
    inotify: Option<Inotify>,
    /// Each watched directory by the path the walk reads it through, with its
    /// identity when watched and its watch.
    watched: HashMap<PathBuf, ((u64, u64), i32)>,
    /// The watches the walk under way has used.
    used: HashSet<i32>,
    files: HashMap<i32, HashMap<OsString, Activity>>,
    /// Files renamed away, by the cookie of their rename, until the event of
    /// where they went.
    moving: HashMap<u32, Activity>,
    events: u64,
    forgotten_at: u64,
}

impl Writers {
    pub(crate) const fn new() -> Writers {
        Writers { known: None }
    }

    /// Reads what happened since the last look, as a look begins.
    pub(crate) fn begin_look(&mut self) {
        let known = self.known.get_or_insert_with(|| Box::new(Known::new()));
        known.used.clear();
        known.read_events();
    }

    /// Reads what happened since, as after a file was read.
    pub(crate) fn refresh(&mut self) {
        if let Some(known) = &mut self.known {
            known.read_events();
        }
    }

    /// The watch of the directory at `path`, whose status the walk just took,
    /// made where it has none; `None` where it cannot be watched.
    pub(crate) fn directory(&mut self, path: &Path, status: &Metadata) -> Option<i32> {
        let known = self.known.as_mut()?;
        let dir = known.watch(path, status)?;
        known.used.insert(dir);
        Some(dir)
    }

    /// Takes off the watches of directories the look did not reach.
    pub(crate) fn end_look(&mut self) {
        if let Some(known) = &mut self.known {
            known.unwatch_unused();
        }
    }

    /// Forgets who has the file `name` of the directory watched as `dir`
    /// open, until its writer's next close: a look that read it saw it
    /// change, so a writer opened it while the look had it open, and the
    /// system folds an open into the same file's open queued just before it,
    /// the look's own.
    pub(crate) fn lose_opens(&mut self, dir: Option<i32>, name: &OsStr) {
        let Some(known) = &mut self.known else {
            return;
        };
        if let Some(activity) = dir.and_then(|dir| known.files.get_mut(&dir)?.get_mut(name)) {
            activity.followed = false;
        }
    }

    /// What is known of the file `name` of the directory watched as `dir`.
    pub(crate) fn activity(&self, dir: Option<i32>, name: &OsStr) -> Activity {
        let Some(known) = &self.known else {
            return Activity::unknown(0);
        };
        dir.and_then(|dir| known.files.get(&dir)?.get(name).copied())
            .unwrap_or(Activity::unknown(known.forgotten_at))
    }
}

impl Known {
    fn new() -> Known {
        Known {
            #[cfg(any(target_os = "linux", target_os = "android"))]
            inotify: Inotify::new(),
            watched: HashMap::new(),
            used: HashSet::new(),
            files: HashMap::new(),
            moving: HashMap::new(),
            events: 0,
            forgotten_at: 0,
        }
    }

    #[cfg(any(target_os = "linux", target_os = "android"))]
    fn read_events(&mut self) {
        let Some(mut inotify) = self.inotify.take() else {
            return;
        };
        inotify.read_events(|event| self.apply(event));
        self.inotify = Some(inotify);
        // A rename out of the watched directories has no second half.
        self.moving.clear();
    }

    #[cfg(not(any(target_os = "linux", target_os = "android")))]
    fn read_events(&mut self) {}

    #[cfg(any(target_os = "linux", target_os = "android"))]
    fn watch(&mut self, path: &Path, status: &Metadata) -> Option<i32> {
        use std::os::unix::fs::MetadataExt;
        let identity = (status.dev(), status.ino());
        match self.watched.get(path) {
            Some(&(seen, dir)) if seen == identity => Some(dir),
            _ => {
                // A directory put in the place of another gets a watch of
                // its own; the other's goes when no walk reaches it.
                let dir = self.inotify.as_ref()?.watch(path)?;
                self.watched.insert(path.to_path_buf(), (identity, dir));
                Some(dir)
            }
        }
    }

    #[cfg(not(any(target_os = "linux", target_os = "android")))]
    fn watch(&mut self, _: &Path, _: &Metadata) -> Option<i32> {
        None
    }

    fn unwatch_unused(&mut self) {
        let used = &self.used;
        let mut gone = Vec::new();
        self.watched.retain(|_, &mut (_, dir)| {
            let keep = used.contains(&dir);
            if !keep {
                gone.push(dir);
            }
            keep
        });
        for dir in gone {
            // One watch may serve several paths (a directory reached through
            // a link too); it goes when none of them is walked.
            if !self.watched.values().any(|&(_, other)| other == dir) {
                self.files.remove(&dir);
                #[cfg(any(target_os = "linux", target_os = "android"))]
                if let Some(inotify) = &self.inotify {
                    inotify.unwatch(dir);
                }
            }
        }
    }

    /// Counts one change, and gives its number.
    fn count(&mut self) -> u64 {
        self.events += 1;
        self.events
    }

    #[cfg(any(target_os = "linux", target_os = "android"))]
    fn apply(&mut self, event: Event) {
        let Event { dir, name, change } = event;
        let unknown = Activity::unknown(self.forgotten_at);
        match change {
            Change::Overflow => {
                self.files.clear();
                self.moving.clear();
                self.forgotten_at = self.count();
            }
            Change::Unwatched => {
                self.files.remove(&dir);
                self.watched.retain(|_, &mut (_, watch)| watch != dir);
            }
            Change::Removed => {
                self.remove(dir, &name);
            }
            Change::MovedFrom(cookie) => {
                if let Some(activity) = self.remove(dir, &name) {
                    self.moving.insert(cookie, activity);
                }
            }
            Change::MovedTo(cookie) => {
                let mut activity = self.moving.remove(&cookie).unwrap_or(unknown);
                activity.changed_at = self.count();
                self.files.entry(dir).or_default().insert(name, activity);
            }
            Change::Created => {
                let activity = Activity {
                    followed: true,
                    ..Activity::unknown(self.count())
                };
                self.files.entry(dir).or_default().insert(name, activity);
            }
            Change::Opened | Change::Modified | Change::Attributes | Change::Closed { .. } => {
                let at = match change {
                    Change::Opened | Change::Closed { wrote: false } => None,
                    _ => Some(self.count()),
                };
                let activity = self
                    .files
                    .entry(dir)
                    .or_default()
                    .entry(name)
                    .or_insert(unknown);
                if let Some(at) = at {
                    activity.changed_at = at;
                }
                match change {
                    Change::Opened => activity.opens += 1,
                    Change::Modified => activity.writing = true,
                    Change::Closed { wrote } => {
                        // Opens made before the watch close unseen-opened.
                        activity.opens = activity.opens.saturating_sub(1);
                        if wrote {
                            activity.followed = true;
                            activity.writing = false;
                        }
                    }
                    _ => {}
                }
            }
        }
    }

    #[cfg(any(target_os = "linux", target_os = "android"))]
    fn remove(&mut self, dir: i32, name: &OsStr) -> Option<Activity> {
        self.files.get_mut(&dir)?.remove(name)
    }
}

#[cfg(all(test, any(target_os = "linux", target_os = "android")))]
mod tests {
    use super::*;

    fn event(name: &str, change: Change) -> Event {
        Event {
            dir: 1,
            name: name.into(),
            change,
        }
    }

    #[test]
    fn opens_a_read_may_have_hidden_are_unknown_until_the_writer_closes() {
        let mut writers = Writers {
            known: Some(Box::new(Known::new())),
        };
        let apply = |writers: &mut Writers, change| {
            writers.known.as_mut().unwrap().apply(event("f", change));
        };
        let writer = |writers: &Writers| writers.activity(Some(1), "f".as_ref()).writer();
        apply(&mut writers, Change::Created);
        apply(&mut writers, Change::Closed { wrote: true });
        // The look's own open, into which a writer's open was folded, and
        // its close: the events say no one has the file open.
        apply(&mut writers, Change::Opened);
        apply(&mut writers, Change::Closed { wrote: false });
        assert_eq!(writer(&writers), Writer::Closed);
        writers.lose_opens(Some(1), "f".as_ref());
        assert_eq!(writer(&writers), Writer::Unknown);
        apply(&mut writers, Change::Modified);
        apply(&mut writers, Change::Closed { wrote: true });
        assert_eq!(writer(&writers), Writer::Closed);
    }

    #[test]
    fn events_tell_whether_a_writer_is_done() {
        use Change::*;
        const WROTE: Change = Closed { wrote: true };
        const READ: Change = Closed { wrote: false };
        // Each case: events of the file `f`, and what they make of its writer.
        let cases: [(&str, &[Change], Writer); 10] = [
            ("nothing seen", &[], Writer::Unknown),
            (
                "created, written, closed",
                &[Created, Opened, Modified, WROTE],
                Writer::Closed,
            ),
            (
                "created, written, still open",
                &[Created, Opened, Modified],
                Writer::Open,
            ),
            (
                "truncated on open, not yet closed",
                &[Opened, Modified],
                Writer::Open,
            ),
            (
                "an old file rewritten in place",
                &[Opened, Modified, WROTE],
                Writer::Closed,
            ),
            (
                "written again after a close",
                &[Opened, Modified, WROTE, Opened, Modified],
                Writer::Open,
            ),
            (
                "closed, then held open by a reader",
                &[Created, WROTE, Opened],
                Writer::Unknown,
            ),
            (
                "closed, then read and closed",
                &[Created, WROTE, Opened, READ],
                Writer::Closed,
            ),
            (
                "a close of an open made before the watch",
                &[READ, WROTE],
                Writer::Closed,
            ),
            (
                "its mode set, no writer",
                &[Created, WROTE, Attributes],
                Writer::Closed,
            ),
        ];
        for (what, changes, writer) in cases {
            let mut known = Known::new();
            for &change in changes {
                known.apply(event("f", change));
            }
            let writers = Writers {
                known: Some(Box::new(known)),
            };
            assert_eq!(
                writers.activity(Some(1), "f".as_ref()).writer(),
                writer,
                "{what}"
            );
        }
    }

    #[test]
    fn a_rename_carries_what_is_known_and_counts_as_a_change() {
        let mut known = Known::new();
        for change in [
            Change::Created,
            Change::Opened,
            Change::Modified,
            Change::Closed { wrote: true },
        ] {
            known.apply(event(".f.tmp", change));
        }
        known.apply(event("f", Change::Created));
        let writers = Writers {
            known: Some(Box::new(known)),
        };
        let before = writers.activity(Some(1), "f".as_ref());
        let mut known = *writers.known.unwrap();
        known.apply(event(".f.tmp", Change::MovedFrom(7)));
        known.apply(event("f", Change::MovedTo(7)));
        // Moved in from a directory not watched: nothing known.
        known.apply(event("g", Change::MovedTo(8)));
        let writers = Writers {
            known: Some(Box::new(known)),
        };
        let after = writers.activity(Some(1), "f".as_ref());
        assert_eq!(after.writer(), Writer::Closed);
        assert_ne!(after.changed_at, before.changed_at);
        assert_eq!(
            writers.activity(Some(1), ".f.tmp".as_ref()).writer(),
            Writer::Unknown
        );
        assert_eq!(
            writers.activity(Some(1), "g".as_ref()).writer(),
            Writer::Unknown
        );

        // Lost events: everything is forgotten, and every file has changed.
        let mut known = *writers.known.unwrap();
        known.apply(Event {
            dir: -1,
            name: OsString::new(),
            change: Change::Overflow,
        });
        let writers = Writers {
            known: Some(Box::new(known)),
        };
        let forgotten = writers.activity(Some(1), "f".as_ref());
        assert_eq!(forgotten.writer(), Writer::Unknown);
        assert_ne!(forgotten.changed_at, after.changed_at);
        assert_ne!(writers.activity(Some(1), "never".as_ref()).changed_at, 0);
    }
}
