//! Shell-style patterns over the paths of a tree: the [`Glob`] iterator that
//! [`Dir::glob`](crate::Dir::glob) makes, and the [`PatternError`] that refuses a
//! malformed pattern. The matcher itself (`matcher`) is shared with the live walk's
//! filter and the responder's options, and answers as the macro's own does.

use core::fmt;
use core::iter::FusedIterator;

use crate::walk::Walk;
use crate::DirEntry;

mod matcher;

#[cfg(feature = "live")]
pub(crate) use matcher::may_match_below;
use matcher::MAX_COMBINATIONS;
pub(crate) use matcher::{check, matches_path};

/// The entries below a directory whose paths match a pattern, in walk order; made by
/// [`Dir::glob`](crate::Dir::glob).
///
/// Each step walks on to the next match, so it visits every entry below the directory
/// once in all.
///
/// ```
/// use trove::{Dir, DirEntry, File};
///
/// static SITE: Dir = Dir::new("", &[
///     DirEntry::Dir(Dir::new("css", &[DirEntry::File(File::new("css/site.css", b""))])),
///     DirEntry::File(File::new("index.html", b"")),
/// ]);
/// let mut glob = SITE.glob("**/*.css").unwrap();
/// assert_eq!(glob.next().map(DirEntry::path), Some("css/site.css"));
/// assert!(glob.next().is_none());
/// ```
#[derive(Clone)]
pub struct Glob<'a, 'p> {
    walk: Walk<'a>,
    pattern: &'p str,
}

impl<'a, 'p> Glob<'a, 'p> {
    pub(crate) fn new(walk: Walk<'a>, pattern: &'p str) -> Result<Self, PatternError> {
        check(pattern)?;
        Ok(Glob { walk, pattern })
    }
}

impl<'a> Iterator for Glob<'a, '_> {
    type Item = &'a DirEntry<'a>;

    fn next(&mut self) -> Option<Self::Item> {
        let pattern = self.pattern;
        self.walk.find(|entry| matches_path(pattern, entry.path()))
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (0, self.walk.size_hint().1)
    }
}

impl FusedIterator for Glob<'_, '_> {}

impl fmt::Debug for Glob<'_, '_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Glob")
            .field("pattern", &self.pattern)
            .field("unvisited_entries", &self.walk.len())
            .finish()
    }
}

/// Why a pattern given to [`Dir::glob`](crate::Dir::glob) is malformed, and where.
///
/// ```
/// let tree = trove::Dir::new("", &[]);
/// let error = tree.glob("img/[a-z.png").unwrap_err();
/// assert_eq!(error.position(), 4);
/// assert_eq!(error.to_string(), "`[` at byte 4 of the pattern has no closing `]` in its component");
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct PatternError {
    position: usize,
    fault: Fault,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum Fault {
    UnclosedClass,
    DanglingEscape,
    ReversedRange,
    UnclosedBrace,
    NestedBrace,
    TooManyCombinations,
    // Only the patterns of the filters (`trove_filtered!`, `source!`) meet these,
    // refused when the program is compiled; live mode's own check of them is
    // held to the macro's by the tests.
    #[cfg_attr(not(test), allow(dead_code))]
    EmptyPattern,
    #[cfg_attr(not(test), allow(dead_code))]
    NoName,
    #[cfg_attr(not(test), allow(dead_code))]
    EmptyComponent,
    #[cfg_attr(not(test), allow(dead_code))]
    DotComponent,
    #[cfg_attr(not(test), allow(dead_code))]
    Negation,
}

impl PatternError {
    #[cfg(all(test, feature = "live"))]
    pub(crate) fn new(position: usize, fault: Fault) -> PatternError {
        PatternError { position, fault }
    }

    /// The byte offset in the pattern of the `[`, `{`, `\` or range at fault.
    ///
    /// ```
    /// let tree = trove::Dir::new("", &[]);
    /// assert_eq!(tree.glob("a/b\\").unwrap_err().position(), 3);
    /// assert_eq!(tree.glob("[z-a]").unwrap_err().position(), 1);
    /// ```
    pub fn position(&self) -> usize {
        self.position
    }
}

impl fmt::Display for PatternError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let at = self.position;
        match self.fault {
            Fault::UnclosedClass => write!(
                f,
                "`[` at byte {at} of the pattern has no closing `]` in its component"
            ),
            Fault::DanglingEscape => write!(
                f,
                "`\\` at byte {at} of the pattern escapes nothing: it ends its component"
            ),
            Fault::ReversedRange => write!(
                f,
                "the range at byte {at} of the pattern ends before it starts"
            ),
            Fault::UnclosedBrace => write!(
                f,
                "`{{` at byte {at} of the pattern has no closing `}}` in its component"
            ),
            Fault::NestedBrace => write!(
                f,
                "`{{` at byte {at} of the pattern is inside another `{{...}}`, which is not supported"
            ),
            Fault::TooManyCombinations => write!(
                f,
                "`{{` at byte {at} of the pattern brings its component to more than \
                 {MAX_COMBINATIONS} combinations of alternatives"
            ),
            Fault::EmptyPattern => write!(f, "an empty pattern matches no entry"),
            Fault::NoName => write!(
                f,
                "`/` at byte {at} of the pattern leaves no name to match"
            ),
            Fault::EmptyComponent => write!(
                f,
                "`/` at byte {at} of the pattern follows another `/`: an empty component \
                 matches no name"
            ),
            Fault::DotComponent => write!(
                f,
                "the component at byte {at} of the pattern is `.` or `..`, which no path \
                 below the root holds"
            ),
            Fault::Negation => write!(
                f,
                "`!` at byte {at} of the pattern does not negate it here, as it would in an \
                 ignore file: write `\\!` for a name that begins with `!`"
            ),
        }
    }
}

impl core::error::Error for PatternError {}
