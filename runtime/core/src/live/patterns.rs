//! The patterns of `trove::source!(path, exclude = [...], include = [...])`,
//! applied by the live walk as the macro's walk applies them, read as the
//! macro reads them (ignore-file conventions over the matcher of
//! `Dir::glob`), which the differential tests and the shared pattern vectors
//! hold to the macro's:
//!
//! - a pattern with no `/` but a trailing one matches an entry's name at any
//!   depth; a leading `/` or one in the middle anchors it at the root, to be
//!   matched against the whole path; a trailing `/` matches directories only; a
//!   trailing `/**` takes at least one component (`docs/**` is what `docs`
//!   holds, not `docs`);
//! - an entry that matches an exclude pattern is left out, with all below it:
//!   an excluded directory is not read;
//! - with include patterns, a file is kept only when it, or a directory above
//!   it, matches one; a directory that no include pattern can match below is
//!   not read, and one left holding no entry is left out (the root aside);
//! - with exclude patterns alone, directories stay, empty or not.

use crate::glob::{matches_path, may_match_below};
use crate::name::name_of;

/// A well-formed filter pattern taken apart: the glob matched against the
/// name alone, or against the whole path where the pattern is anchored.
struct Parts<'p> {
    glob: &'p str,
    anchored: bool,
    directories_only: bool,
}

fn parts_of(pattern: &str) -> Parts<'_> {
    let (glob, directories_only) = match pattern.strip_suffix('/') {
        Some(glob) if !glob.is_empty() => (glob, true),
        _ => (pattern, false),
    };
    let (glob, rooted) = match glob.strip_prefix('/') {
        Some(glob) => (glob, true),
        None => (glob, false),
    };
    // No `/` can stand inside a class, a group or an escape of a well-formed
    // pattern, so any one left separates components.
    Parts {
        glob,
        anchored: rooted || glob.contains('/'),
        directories_only,
    }
}

/// Whether the entry at `path`, a directory when `is_directory`, matches the
/// well-formed filter `pattern`.
pub(crate) fn filter_matches(pattern: &str, path: &str, is_directory: bool) -> bool {
    let parts = parts_of(pattern);
    if parts.directories_only && !is_directory {
        false
    } else if !parts.anchored {
        matches_path(parts.glob, name_of(path))
    } else if let Some(outer) = parts.glob.strip_suffix("/**") {
        strictly_inside(outer, path)
    } else {
        matches_path(parts.glob, path)
    }
}

/// Whether `path` lies strictly inside a directory whose path matches the glob
/// `outer`: a path that some shorter part of it, cut at a `/`, matches, or any
/// path where `outer` is `**` components alone, which match the root.
fn strictly_inside(outer: &str, path: &str) -> bool {
    outer.split('/').all(|component| component == "**")
        || path
            .match_indices('/')
            .any(|(slash, _)| matches_path(outer, &path[..slash]))
}

/// Whether some entry below the directory at `directory` may match the
/// well-formed filter `pattern`: false only when none can.
pub(crate) fn filter_may_match_below(pattern: &str, directory: &str) -> bool {
    let parts = parts_of(pattern);
    // A name may turn up at any depth. An anchored pattern matches no more than
    // its glob does, trailing `/**` included, so the glob's answer holds.
    !parts.anchored || may_match_below(parts.glob, directory)
}

/// The first malformed piece of the filter `pattern`, as the macro refuses it:
/// a fault of the glob language first, then a pattern that could match no
/// entry (empty, `/` alone, an empty component, a component `.` or `..`) or
/// that begins with `!`, a negation in an ignore file.
#[cfg(test)]
pub(crate) fn check_filter(pattern: &str) -> Result<(), crate::PatternError> {
    use crate::glob::{check, Fault};
    check(pattern)?;
    let fault = |position, fault| Err(crate::PatternError::new(position, fault));
    if pattern.is_empty() {
        return fault(0, Fault::EmptyPattern);
    }
    if pattern == "/" {
        return fault(0, Fault::NoName);
    }
    if pattern.starts_with('!') {
        return fault(0, Fault::Negation);
    }
    let begin = usize::from(pattern.starts_with('/'));
    let end = pattern.len() - usize::from(pattern.ends_with('/'));
    let mut start = begin;
    for component in pattern[begin..end].split('/') {
        match component {
            "" => return fault(start, Fault::EmptyComponent),
            "." | ".." => return fault(start, Fault::DotComponent),
            _ => start += component.len() + 1,
        }
    }
    Ok(())
}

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

    /// The fate of the entry at `path`, a directory when `is_directory`, where
    /// `below_kept` says that an include pattern matched a directory above it.
    pub(crate) fn fate(&self, path: &str, is_directory: bool, below_kept: bool) -> Fate {
        let matches = |pattern: &&str| filter_matches(pattern, path, is_directory);
        if self.exclude.iter().any(matches) {
            Fate::Left
        } else if self.include.is_empty() || below_kept || self.include.iter().any(matches) {
            Fate::Kept
        } else if is_directory
            && self
                .include
                .iter()
                .any(|pattern| filter_may_match_below(pattern, path))
        {
            Fate::Walked
        } else {
            Fate::Left
        }
    }
}

#[cfg(test)]
mod tests {
    use super::{check_filter, filter_matches, filter_may_match_below, Fate, Patterns};

    #[test]
    fn patterns_read_as_ignore_files_read_them() {
        // pattern, path, whether it is a directory, whether it matches
        let cases: &[(&str, &str, bool, bool)] = &[
            ("*.map", "js/vendor/app.js.map", false, true),
            ("vendor", "a/vendor", true, true),
            ("vendor/", "a/vendor", false, false),
            ("vendor/", "a/vendor", true, true),
            ("/vendor", "a/vendor", true, false),
            ("/vendor", "vendor", false, true),
            ("js/*.map", "x/js/a.map", false, false),
            ("docs/**", "docs", true, false),
            ("docs/**", "docs/a/b", false, true),
            ("**/**", "x", false, true),
            ("/**", "x/y", false, true),
            ("**/", "x/y", false, false),
        ];
        for &(pattern, path, is_directory, expected) in cases {
            assert_eq!(check_filter(pattern), Ok(()), "{pattern:?}");
            assert_eq!(
                filter_matches(pattern, path, is_directory),
                expected,
                "{pattern:?} against {path:?}"
            );
        }
        assert!(filter_may_match_below("*.html", "node_modules"));
        assert!(!filter_may_match_below("/*.html", "node_modules"));
        assert!(filter_may_match_below("docs/**", "docs/a"));
        for (pattern, position) in [
            ("", 0),
            ("/", 0),
            ("a//b", 2),
            ("//", 1),
            ("/a/../b/", 3),
            ("!a", 0),
        ] {
            assert_eq!(
                check_filter(pattern).map_err(|error| error.position()),
                Err(position),
                "{pattern:?}"
            );
        }
    }

    #[test]
    fn fates_follow_the_macros_rules() {
        static EXCLUDE: &[&str] = &["node_modules/", "*.map"];
        static INCLUDE: &[&str] = &["/*.html", "docs/**/*.md", "/img/"];
        let patterns = Patterns::new(EXCLUDE, INCLUDE);
        let cases = [
            ("node_modules", true, false, Fate::Left),
            ("a/node_modules", true, true, Fate::Left),
            ("node_modules", false, true, Fate::Kept),
            ("img/js/app.js.map", false, true, Fate::Left),
            ("index.html", false, false, Fate::Kept),
            ("a/index.html", false, false, Fate::Left),
            ("docs", true, false, Fate::Walked),
            ("docs/x/y.md", false, false, Fate::Kept),
            ("css", true, false, Fate::Left),
            ("img", true, false, Fate::Kept),
            ("img", false, false, Fate::Left),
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
