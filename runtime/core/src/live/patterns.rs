//! The patterns of `trove::source!(path, exclude = [...], include = [...])`,
//! applied by the live walk as the macro's walk applies them, with the
//! runtime's own matcher (the one of `Dir::glob`), which a differential test
//! holds to the macro's:
//!
//! - an entry whose path matches an exclude pattern is left out, with all below
//!   it: an excluded directory is not read;
//! - with include patterns, a file is kept only when its path, or the path of a
//!   directory above it, matches one; a directory that no include pattern can
//!   match below is not read, and one left holding no entry is left out (the
//!   root aside);
//! - with exclude patterns alone, directories stay, empty or not.

use crate::glob::{matches_path, may_match_below};

/// The patterns of one live source, checked when the program was compiled.
#[derive(Clone, Copy)]
pub(crate) struct Patterns {
    exclude: &'static [&'static str],
    include: &'static [&'static str],
}

/// What becomes of one entry, decided from its path before it is read.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub(crate) enum Fate {
    /// Not kept, not read.
    Left,
    /// A directory read for what it may hold: no include pattern matched it.
    Walked,
    /// Kept, and for a directory, all it holds is kept (no include pattern
    /// matched it or one above it, or one did).
    Kept,
}

impl Patterns {
    /// None: the whole tree.
    pub(crate) const NONE: Patterns = Patterns::new(&[], &[]);

    pub(crate) const fn new(
        exclude: &'static [&'static str],
        include: &'static [&'static str],
    ) -> Patterns {
        Patterns { exclude, include }
    }

    /// Whether directories that hold nothing are left out.
    pub(crate) fn prunes_empty_directories(&self) -> bool {
        !self.include.is_empty()
    }

    /// Whether the entry at `path` is left out whatever it is.
    pub(crate) fn excludes(&self, path: &str) -> bool {
        self.exclude
            .iter()
            .any(|pattern| matches_path(pattern, path))
    }

    /// The fate of the entry at `path`, not excluded, a directory when
    /// `is_directory`, where `below_kept` says that an include pattern matched a
    /// directory above it.
    pub(crate) fn fate(&self, path: &str, is_directory: bool, below_kept: bool) -> Fate {
        if self.include.is_empty()
            || below_kept
            || self
                .include
                .iter()
                .any(|pattern| matches_path(pattern, path))
        {
            Fate::Kept
        } else if is_directory
            && self
                .include
                .iter()
                .any(|pattern| may_match_below(pattern, path))
        {
            Fate::Walked
        } else {
            Fate::Left
        }
    }
}

#[cfg(test)]
mod tests {
    use super::{Fate, Patterns};

    #[test]
    fn fates_follow_the_macros_rules() {
        static EXCLUDE: &[&str] = &["node_modules", "**/*.map"];
        static INCLUDE: &[&str] = &["*.html", "docs/**/*.md", "img"];
        let patterns = Patterns::new(EXCLUDE, INCLUDE);
        assert!(patterns.excludes("node_modules") && patterns.excludes("js/app.js.map"));
        assert!(!patterns.excludes("a/node_modules"));
        let cases = [
            ("index.html", false, false, Fate::Kept),
            ("a/index.html", false, false, Fate::Left),
            ("docs", true, false, Fate::Walked),
            ("docs/x/y.md", false, false, Fate::Kept),
            ("css", true, false, Fate::Left),
            ("img", true, false, Fate::Kept),
            ("img/logo.svg", false, true, Fate::Kept),
        ];
        for (path, is_directory, below_kept, fate) in cases {
            assert_eq!(
                patterns.fate(path, is_directory, below_kept),
                fate,
                "{path}"
            );
        }
        assert_eq!(
            Patterns::new(EXCLUDE, &[]).fate("css", true, false),
            Fate::Kept
        );
    }
}
