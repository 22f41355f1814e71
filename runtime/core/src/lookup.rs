//! Finding the first entry, in walk order, whose path equals a query.
//!
//! Everything below a directory has a path that starts with the directory's path and a
//! `/` (see `Dir::new`), so only the directories whose paths begin the query need
//! visiting. A name holding `\` has a `/` in its path, so an entry can sit one level
//! higher than its path suggests: on each level every `/`-ended prefix of the query can
//! be the path of a candidate, not only its first component. Candidates are found by
//! bisection among a directory's leading entries whose paths are in order
//! (`Counts::ordered`), and by a scan among the rest.

use crate::path_prefix::{below_start, is_below};
use crate::{Dir, DirEntry};

/// Which kind of entry a lookup accepts.
#[derive(Clone, Copy)]
pub(crate) enum KindFilter {
    Any,
    File,
    Dir,
}

impl KindFilter {
    fn accepts(self, entry: &DirEntry<'_>) -> bool {
        match (self, entry) {
            (KindFilter::Any, _) => true,
            (KindFilter::File, DirEntry::File(_)) | (KindFilter::Dir, DirEntry::Dir(_)) => true,
            (KindFilter::File, DirEntry::Dir(_)) | (KindFilter::Dir, DirEntry::File(_)) => false,
        }
    }
}

/// The first entry below `dir`, in walk order, whose path is `query` and whose kind
/// `filter` accepts.
pub(crate) fn find<'a>(dir: &Dir<'a>, query: &str, filter: KindFilter) -> Option<&'a DirEntry<'a>> {
    if !is_below(dir.path(), query) {
        return None;
    }
    find_below(dir, query, filter)
}

/// [`find`] for a `query` that lies below the path of `dir`.
fn find_below<'a>(dir: &Dir<'a>, query: &str, filter: KindFilter) -> Option<&'a DirEntry<'a>> {
    // Everything in the ordered part comes before the rest in walk order.
    let (ordered, rest) = dir.entries().split_at(dir.counts.ordered);
    let start = below_start(dir.path().as_bytes());
    // Only an entry whose path begins the query can be or hold the match; testing that
    // first keeps the scan as tight as a plain search for the path.
    let candidate = |entry: &&DirEntry<'_>| query.starts_with(entry.path());
    bisect(ordered, start, query, filter).or_else(|| {
        rest.iter()
            .filter(candidate)
            .find_map(|entry| find_at(entry, query, filter))
    })
}

/// The match that is `entry` itself or lies below it.
fn find_at<'a>(
    entry: &'a DirEntry<'a>,
    query: &str,
    filter: KindFilter,
) -> Option<&'a DirEntry<'a>> {
    if entry.path() == query {
        // Whatever lies below is longer than the query.
        return filter.accepts(entry).then_some(entry);
    }
    match entry {
        DirEntry::Dir(dir) if is_below(dir.path(), query) => find_below(dir, query, filter),
        _ => None,
    }
}

/// The first match at or below `entries`, whose paths are in byte order and lie below
/// a directory path that ends before `start`: each candidate path is looked up by
/// bisection. Shorter prefixes sort first, so taking the candidates from shortest to
/// longest keeps walk order.
fn bisect<'a>(
    entries: &'a [DirEntry<'a>],
    start: usize,
    query: &str,
    filter: KindFilter,
) -> Option<&'a DirEntry<'a>> {
    if entries.is_empty() {
        return None;
    }
    candidate_paths(query, start).find_map(|candidate| {
        let first = entries.partition_point(|entry| entry.path() < candidate);
        entries[first..]
            .iter()
            .take_while(|entry| entry.path() == candidate)
            .find_map(|entry| find_at(entry, query, filter))
    })
}

/// The paths, shortest first, that an entry of a directory can have if it is the query
/// or holds it: each prefix of `query` ending just before a `/` at or after `start + 1`,
/// then the whole query.
fn candidate_paths(query: &str, start: usize) -> impl Iterator<Item = &str> {
    query
        .match_indices('/')
        .map(|(slash, _)| slash)
        .filter(move |&slash| slash > start)
        .chain(core::iter::once(query.len()))
        .map(move |end| &query[..end])
}

#[cfg(test)]
mod tests {
    use super::candidate_paths;

    #[test]
    fn candidates_are_the_slash_ended_prefixes_below_the_directory() {
        let cases: &[(&str, usize, &[&str])] = &[
            ("a", 0, &["a"]),
            ("a/b/c", 0, &["a", "a/b", "a/b/c"]),
            ("d/a/b", 2, &["d/a", "d/a/b"]),
            // an empty name cannot be an entry's
            ("d//b", 2, &["d//b"]),
            ("/x", 0, &["/x"]),
        ];
        for &(query, start, expected) in cases {
            assert!(
                candidate_paths(query, start).eq(expected.iter().copied()),
                "{query:?} from {start}"
            );
        }
    }
}
