//! The tags a responder computed, handed to the responder made for the next
//! version of a tree: a file whose contents are the very bytes of the last
//! version's (the same place in memory, as a live tree keeps them for every
//! file that did not change) takes its tag without the bytes being read again,
//! so a new version costs the tags of the files that changed.

use alloc::vec::Vec;

#[cfg(feature = "std")]
use super::table::Table;
use super::tag::Tag;

/// Tags by where their contents lie: address and length, sorted.
///
/// An address tells the bytes only while they stay where they are, unchanged:
/// whoever hands these to a builder keeps the tree they were taken from alive
/// until it is built.
#[derive(Clone, Debug, Default)]
pub(crate) struct KnownTags(Vec<(usize, usize, Tag)>);

impl KnownTags {
    /// The tags of every file of `table`.
    #[cfg(feature = "std")]
    pub(crate) fn of(table: &Table<'_>) -> KnownTags {
        let mut known: Vec<_> = (0..table.files())
            .map(|file| {
                let contents = table.file(file).file.contents();
                (contents.as_ptr() as usize, contents.len(), table.tag(file))
            })
            .collect();
        known.sort_unstable_by_key(|&(address, length, _)| (address, length));
        KnownTags(known)
    }

    /// The tag of `contents`: the known one where these very bytes had one,
    /// else computed from them.
    pub(crate) fn tag(&self, contents: &[u8]) -> Tag {
        let key = (contents.as_ptr() as usize, contents.len());
        match self
            .0
            .binary_search_by_key(&key, |&(address, length, _)| (address, length))
        {
            Ok(found) => self.0[found].2,
            Err(_) => Tag::of(contents),
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn a_tag_is_known_for_the_same_bytes_in_the_same_place_only() {
        let bytes = b"body { color: red }".to_vec();
        let copy = bytes.clone();
        // A tag no hash gives, to tell a known tag from one computed.
        let marked = Tag::of(b"something else");
        let known = KnownTags(alloc::vec![(bytes.as_ptr() as usize, bytes.len(), marked)]);
        assert_eq!(known.tag(&bytes).as_str(), marked.as_str());
        // The same bytes elsewhere, and a prefix in the same place, are read.
        assert_eq!(known.tag(&copy).as_str(), Tag::of(&copy).as_str());
        assert_eq!(
            known.tag(&bytes[..4]).as_str(),
            Tag::of(&bytes[..4]).as_str()
        );
    }
}
