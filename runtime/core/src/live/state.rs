//! A live tree's state between snapshots: the last look at the disk, when it
//! was taken, and the files it read.

use std::sync::{Arc, Mutex, PoisonError};
use std::time::Instant;

use super::patterns::Patterns;
use super::read::FileCache;
use super::rules::{walk, Root};
use super::tree::OwnedTree;
use super::REFRESH_INTERVAL;
use crate::SourceError;

/// The directory a live source reads, the patterns that choose what of it,
/// and what it saw there last.
pub(crate) struct LiveTree {
    root: (&'static str, &'static [u8]),
    patterns: Patterns,
    state: Mutex<State>,
}

struct State {
    last: Option<Look>,
    files: FileCache,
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
                files: FileCache::new(),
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
        let root = Root::new(self.root.0, self.root.1);
        let found = match walk(&root, &self.patterns, &state.files) {
            Ok((nodes, files)) => {
                state.files = files;
                let unchanged = match &state.last {
                    Some(Look {
                        found: Ok(tree), ..
                    }) if tree.nodes() == nodes => Some(tree.clone()),
                    _ => None,
                };
                Ok(unchanged.unwrap_or_else(|| Arc::new(OwnedTree::new(nodes))))
            }
            Err(error) => Err(error),
        };
        state.last = Some(Look {
            began,
            found: found.clone(),
        });
        found
    }
}
