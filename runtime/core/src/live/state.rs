//! A live tree's state between snapshots: the last look at the disk, when it
//! was taken, the last tree it found, the files it read and what the system
//! told of their writers.

use std::sync::{Arc, Mutex, PoisonError};
use std::time::{Duration, Instant};

use super::patterns::Patterns;
use super::read::{FileCache, CLOSED_LAG};
use super::rules::{walk, Root};
use super::tree::{Node, OwnedTree};
use super::writers::Writers;
use super::REFRESH_INTERVAL;
use crate::SourceError;

/// How often the first look walks again while it waits for files that their
/// writers are not done with.
const FIRST_LOOK_RETRY: Duration = Duration::from_millis(5);

/// The directory a live source reads, the patterns that choose what of it,
/// and what it saw there last.
pub(crate) struct LiveTree {
    root: (&'static str, &'static [u8]),
    patterns: Patterns,
    state: Mutex<State>,
}

struct State {
    last: Option<Look>,
    /// The last tree found, kept across looks that found none, so that a tree
    /// found again unchanged is the same tree.
    tree: Option<Arc<OwnedTree>>,
    files: FileCache,
    writers: Writers,
}

/// One look at the disk: when it began, and what it found.
struct Look {
    began: Instant,
    found: Result<Arc<OwnedTree>, SourceError>,
}

impl LiveTree {
    pub(crate) const fn new(root: (&'static str, &'static [u8]), patterns: Patterns) -> LiveTree {
        LiveTree {
            root,
            patterns,
            state: Mutex::new(State {
                last: None,
                tree: None,
                files: FileCache::new(),
                writers: Writers::new(),
            }),
        }
    }

    /// The root as the macro resolved it.
    pub(crate) fn root(&self) -> &'static str {
        self.root.0
    }

    /// The tree as it is on disk, looked at again unless the last look began
    /// less than [`REFRESH_INTERVAL`] ago. Callers at the same time wait for
    /// one look.
    pub(crate) fn current(&self) -> Result<Arc<OwnedTree>, SourceError> {
        // A panic while looking leaves nothing half-updated that matters:
        // the look is simply taken again.
        let mut state = self.state.lock().unwrap_or_else(PoisonError::into_inner);
        if let Some(last) = &state.last {
            if last.began.elapsed() < REFRESH_INTERVAL {
                return last.found.clone();
            }
        }
        let began = Instant::now();
        let found = state.look(&Root::new(self.root.0, self.root.1), &self.patterns, began);
        let found = found.map(|nodes| state.tree_of(nodes));
        state.last = Some(Look {
            began,
            found: found.clone(),
        });
        found
    }
}

impl State {
    /// The nodes of the tree on disk. Until a first tree is found, files that
    /// their writers are not done with are waited for, up to their settle
    /// time, rather than left out of it; and a version that its writer closed
    /// just before the walk, held back for the lag after a close, is waited
    /// for once, so that a request right after a save gets it.
    fn look(
        &mut self,
        root: &Root,
        patterns: &Patterns,
        began: Instant,
    ) -> Result<Vec<Node>, SourceError> {
        let mut closing_waited = false;
        loop {
            let (nodes, files) = walk(root, patterns, &self.files, &mut self.writers)?;
            let waiting = files.waiting();
            let closing = files.closing();
            self.files = files;
            // A walk or two past the settle time, since the walk that first
            // saw a file began after this look did.
            match waiting {
                Some(waiting)
                    if self.tree.is_none() && began.elapsed() < waiting + 2 * FIRST_LOOK_RETRY =>
                {
                    std::thread::sleep(FIRST_LOOK_RETRY);
                }
                _ if closing && !closing_waited => {
                    closing_waited = true;
                    std::thread::sleep(CLOSED_LAG);
                }
                _ => return Ok(nodes),
            }
        }
    }

    /// The last tree where it holds `nodes`, else a new one, a generation
    /// later.
    fn tree_of(&mut self, nodes: Vec<Node>) -> Arc<OwnedTree> {
        match &self.tree {
            Some(tree) if tree.nodes() == nodes => tree.clone(),
            last => {
                let generation = last.as_ref().map_or(1, |tree| tree.generation() + 1);
                let tree = Arc::new(OwnedTree::new(nodes, generation));
                self.tree = Some(tree.clone());
                tree
            }
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::live::SETTLE_TIME;
    use std::io::Write;

    /// The text of the file `name` in the tree as it is now, if it holds it.
    fn text(tree: &LiveTree, name: &str) -> Option<String> {
        let tree = tree.current().unwrap();
        let file = tree.dir().file(name)?;
        Some(String::from_utf8(file.contents().to_vec()).unwrap())
    }

    // One thread plays writer and reader in turn, so this runs where threads
    // cannot be started (WASI) as well as where the system tells of closes.
    #[test]
    fn a_version_is_served_once_its_writer_is_done_and_not_before() {
        let dir = crate::test_support::scratch_path("trove-live-versions");
        std::fs::create_dir_all(&dir).unwrap();
        std::fs::write(dir.join("edited"), b"first version").unwrap();
        let root: &'static str = Box::leak(dir.to_str().unwrap().into());
        let tree = LiveTree::new((root, root.as_bytes()), Patterns::NONE);
        assert_eq!(text(&tree, "edited").as_deref(), Some("first version"));

        // A writer truncates the file and writes half of its new version;
        // another begins a new file. Both pause with their files open.
        let paused = Instant::now();
        let mut edited = std::fs::File::create(dir.join("edited")).unwrap();
        edited.write_all(b"second ").unwrap();
        let mut added = std::fs::File::create(dir.join("added")).unwrap();
        added.write_all(b"half").unwrap();
        for _ in 0..3 {
            std::thread::sleep(REFRESH_INTERVAL);
            let (now_edited, now_added) = (text(&tree, "edited"), text(&tree, "added"));
            // A pause longer than the settle time is where the promise ends
            // (a slow machine may stall this thread that long).
            if paused.elapsed() < SETTLE_TIME {
                assert_eq!(now_edited.as_deref(), Some("first version"));
                assert_eq!(now_added, None);
            }
        }

        // Both writers finish; each version is served once done, and only
        // whole versions are ever served.
        // Where the pause was longer than the settle time, the halves may
        // have been served.
        let promised = paused.elapsed() < SETTLE_TIME;
        edited.write_all(b"version").unwrap();
        added.write_all(b" and the rest").unwrap();
        drop((edited, added));
        let deadline = Instant::now() + Duration::from_secs(10);
        loop {
            std::thread::sleep(REFRESH_INTERVAL);
            let (now_edited, now_added) = (text(&tree, "edited"), text(&tree, "added"));
            if promised {
                assert!(matches!(
                    now_edited.as_deref(),
                    Some("first version" | "second version")
                ));
                assert!(matches!(
                    now_added.as_deref(),
                    None | Some("half and the rest")
                ));
            }
            if now_edited.as_deref() == Some("second version")
                && now_added.as_deref() == Some("half and the rest")
            {
                break;
            }
            assert!(Instant::now() < deadline, "{now_edited:?} {now_added:?}");
        }
        std::fs::remove_dir_all(&dir).unwrap();
    }
}

#[cfg(all(test, target_os = "linux"))]
mod descriptor_tests {
    use super::*;
    use std::os::unix::fs::MetadataExt;
    use std::path::Path;

    /// Whether an inotify descriptor of this process watches the directory
    /// at `path`, as Linux lists watches in `/proc/self/fdinfo` (by inode
    /// number, in hex). Other tests' descriptors watch other directories.
    fn watched(path: &Path) -> bool {
        let inode = format!(" ino:{:x} ", std::fs::metadata(path).unwrap().ino());
        std::fs::read_dir("/proc/self/fd")
            .unwrap()
            .flatten()
            .any(|entry| {
                let target = std::fs::read_link(entry.path()).unwrap_or_default();
                let info = Path::new("/proc/self/fdinfo").join(entry.file_name());
                target.as_os_str() == "anon_inode:inotify"
                    && std::fs::read_to_string(info).is_ok_and(|info| {
                        info.lines()
                            .any(|line| line.starts_with("inotify wd:") && line.contains(&inode))
                    })
            })
    }

    #[test]
    fn watches_go_with_their_directories_and_the_descriptor_with_the_source() {
        let base = crate::test_support::scratch_path("trove-live-watches");
        let (root, outside) = (base.join("site"), base.join("outside"));
        std::fs::create_dir_all(root.join("sub")).unwrap();
        std::fs::create_dir_all(&outside).unwrap();
        std::fs::write(outside.join("f"), b"x").unwrap();
        std::os::unix::fs::symlink(&outside, root.join("linked")).unwrap();
        let text: &'static str = Box::leak(root.to_str().unwrap().into());
        let tree = LiveTree::new((text, text.as_bytes()), Patterns::NONE);
        tree.current().unwrap();
        if !watched(&root) {
            // No inotify here (the system's limit reached): nothing to hold.
            crate::test_support::report_skip(
                "live::state::descriptor_tests::watches_go_with_their_directories_and_the_descriptor_with_the_source",
                "the system gives no inotify descriptor",
            );
            return;
        }
        // Every directory walked, the one outside that the link reaches too.
        assert!(watched(&root.join("sub")) && watched(&outside));

        // The link replaced by a file: the directory outside is no longer
        // walked, and its watch is taken off.
        std::fs::remove_file(root.join("linked")).unwrap();
        std::fs::write(root.join("linked"), b"now a file").unwrap();
        std::thread::sleep(REFRESH_INTERVAL);
        tree.current().unwrap();
        assert!(watched(&root) && !watched(&outside));
        drop(tree);
        assert!(!watched(&root), "the descriptor is closed with the source");
        std::fs::remove_dir_all(&base).unwrap();
    }
}
