//! What a [`Responder`](super::Responder) knows of its tree, worked out once: every
//! entry by its path below the served directory, in byte order, each file with its
//! entity tag and its precompressed siblings, each directory with its index.

use alloc::boxed::Box;
use alloc::string::String;
use alloc::vec::Vec;

use super::encoding::Coding;
use super::target::Decoded;
use crate::{Dir, DirEntry, File};

/// One entry of the served tree.
#[derive(Debug)]
pub(crate) struct Row<'a> {
    /// The path below the served directory: empty for that directory itself.
    pub(crate) key: &'a str,
    pub(crate) kind: Kind<'a>,
}

#[derive(Debug)]
pub(crate) enum Kind<'a> {
    File {
        file: &'a File<'a>,
        /// Its content type, looked up once.
        mime_type: &'static str,
        /// Where this file's tag starts in [`Table::tags`].
        tag: usize,
        /// The rows of its siblings, in the order of [`Coding::ALL`].
        siblings: [Option<usize>; 2],
    },
    Dir {
        /// The row of its `index.html`.
        index: Option<usize>,
    },
}

/// The length of every tag: 16 hex digits in quotes.
pub(crate) const TAG_LEN: usize = 18;

#[derive(Debug)]
pub(crate) struct Table<'a> {
    /// Sorted by key; entries that share a key stay in walk order.
    rows: Box<[Row<'a>]>,
    /// Every file's tag, one after another.
    tags: String,
}

impl<'a> Table<'a> {
    pub(crate) fn new(root: &Dir<'a>) -> Table<'a> {
        let mut tags = String::new();
        let mut rows: Vec<Row<'a>> = Vec::with_capacity(root.walk().len() + 1);
        rows.push(Row {
            key: "",
            kind: Kind::Dir { index: None },
        });
        for entry in root.walk() {
            // Paths below a directory start with its path and a `/`; a tree built by
            // hand that breaks this cannot be served by path, so its stray entries are
            // left out.
            let Some(key) = key_below(root.path(), entry.path()) else {
                continue;
            };
            let kind = match entry {
                DirEntry::File(file) => {
                    let tag = tags.len();
                    push_tag(&mut tags, file.contents());
                    Kind::File {
                        file,
                        mime_type: file.mime_type(),
                        tag,
                        siblings: [None; 2],
                    }
                }
                DirEntry::Dir(_) => Kind::Dir { index: None },
            };
            rows.push(Row { key, kind });
        }
        rows.sort_by(|a, b| a.key.cmp(b.key));
        let mut table = Table {
            rows: rows.into_boxed_slice(),
            tags,
        };
        table.link();
        table
    }

    /// Points each file at its siblings and each directory at its index.
    fn link(&mut self) {
        let mut name = String::new();
        for at in 0..self.rows.len() {
            let key = self.rows[at].key;
            match self.rows[at].kind {
                Kind::File { .. } => {
                    let found = Coding::ALL.map(|coding| {
                        name.clear();
                        name.push_str(key);
                        name.push_str(coding.suffix());
                        self.file_row(name.as_bytes())
                    });
                    if let Kind::File { siblings, .. } = &mut self.rows[at].kind {
                        *siblings = found;
                    }
                }
                Kind::Dir { .. } => {
                    name.clear();
                    if !key.is_empty() {
                        name.push_str(key);
                        name.push('/');
                    }
                    name.push_str("index.html");
                    let found = self.file_row(name.as_bytes());
                    if let Kind::Dir { index } = &mut self.rows[at].kind {
                        *index = found;
                    }
                }
            }
        }
    }

    /// The first row, in walk order, whose key is `key`, which is plain text.
    fn file_row(&self, key: &[u8]) -> Option<usize> {
        let at = self.rows.partition_point(|row| row.key.as_bytes() < key);
        let row = self.rows.get(at).filter(|row| row.key.as_bytes() == key)?;
        matches!(row.kind, Kind::File { .. }).then_some(at)
    }

    /// The first row, in walk order, whose key is the decoding of `encoded`, a path
    /// that [`check_path`](super::target::check_path) accepted; `encoded` tells whether
    /// it holds escapes at all.
    pub(crate) fn find(&self, encoded_key: &[u8], encoded: bool) -> Option<&Row<'a>> {
        let at = if encoded {
            self.rows
                .partition_point(|row| row.key.bytes().lt(Decoded::valid(encoded_key)))
        } else {
            self.rows
                .partition_point(|row| row.key.as_bytes() < encoded_key)
        };
        let row = self.rows.get(at)?;
        let equal = if encoded {
            row.key.bytes().eq(Decoded::valid(encoded_key))
        } else {
            row.key.as_bytes() == encoded_key
        };
        equal.then_some(row)
    }

    pub(crate) fn row(&self, at: usize) -> &Row<'a> {
        &self.rows[at]
    }

    pub(crate) fn tag(&self, at: usize) -> &str {
        &self.tags[at..at + TAG_LEN]
    }

    /// How many files the table holds.
    pub(crate) fn files(&self) -> usize {
        self.tags.len() / TAG_LEN
    }
}

/// The part of `path` below `root`, if it lies below it.
fn key_below<'p>(root: &str, path: &'p str) -> Option<&'p str> {
    let key = match root {
        "" => path,
        root => path.strip_prefix(root)?.strip_prefix('/')?,
    };
    (!key.is_empty()).then_some(key)
}

/// Appends the tag of `contents`: its 64-bit FNV-1a hash in hex, quoted. It tells
/// versions of a file apart for caching; it is no defence against forgery.
fn push_tag(tags: &mut String, contents: &[u8]) {
    let hash = contents
        .iter()
        .fold(0xcbf2_9ce4_8422_2325_u64, |hash, &byte| {
            (hash ^ u64::from(byte)).wrapping_mul(0x0000_0100_0000_01b3)
        });
    tags.push('"');
    for shift in (0..16).rev() {
        let digit = (hash >> (shift * 4)) as u8 & 0xf;
        tags.push(char::from(b"0123456789abcdef"[usize::from(digit)]));
    }
    tags.push('"');
}
