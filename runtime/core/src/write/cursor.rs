//! The chain of directories from the base down to where the writer is, each held open.

use std::io;
use std::path::{Path, PathBuf};

use super::{at, place, DiskDir};

/// How many of the deepest directories of the chain stay open. A deeper tree closes
/// the shallower ones and reopens them, one name at a time from the nearest one still
/// open, when the writer climbs back, so any depth fits in a few descriptors.
pub(crate) const HELD: usize = 32;

/// Where the writer is: the directories below the base on the way to the current one.
pub(crate) struct Cursor<'p, D> {
    base_path: PathBuf,
    base: D,
    levels: Vec<Level<'p, D>>,
}

struct Level<'p, D> {
    name: &'p str,
    dir: Option<D>,
}

impl<'p, D: DiskDir> Cursor<'p, D> {
    pub(crate) fn new(base_path: &Path, base: D) -> Self {
        Cursor {
            base_path: base_path.to_path_buf(),
            base,
            levels: Vec::new(),
        }
    }

    /// The directory at `names` below the base, making each one that is missing.
    /// Directories the chain holds already are not looked up again.
    pub(crate) fn enter(&mut self, names: &[&'p str]) -> io::Result<&D> {
        let kept = self
            .levels
            .iter()
            .zip(names)
            .take_while(|(level, name)| level.name == **name)
            .count();
        self.levels.truncate(kept);
        let new = names[kept..].iter().map(|&name| Level { name, dir: None });
        self.levels.extend(new);
        self.open_levels()?;
        Ok(self.levels.last().map_or(&self.base, |level| {
            level.dir.as_ref().expect("opened just above")
        }))
    }

    /// Opens (or makes) every closed level below the deepest open one, from there down,
    /// keeping only the deepest [`HELD`] open.
    fn open_levels(&mut self) -> io::Result<()> {
        let open_from = self
            .levels
            .iter()
            .rposition(|level| level.dir.is_some())
            .map_or(0, |open| open + 1);
        for index in open_from..self.levels.len() {
            let parent = match index {
                0 => &self.base,
                _ => self.levels[index - 1]
                    .dir
                    .as_ref()
                    .expect("opened in order"),
            };
            let dir = parent
                .subdir(self.levels[index].name)
                .map_err(|error| at(&self.place(index), error))?;
            self.levels[index].dir = Some(dir);
            if let Some(shallow) = index.checked_sub(HELD) {
                self.levels[shallow].dir = None;
            }
        }
        Ok(())
    }

    pub(crate) fn base_path(&self) -> &Path {
        &self.base_path
    }

    /// Where the level at `index` lies on disk, for messages.
    fn place(&self, index: usize) -> PathBuf {
        let names: Vec<&str> = self.levels[..=index]
            .iter()
            .map(|level| level.name)
            .collect();
        place(&self.base_path, &names)
    }
}
