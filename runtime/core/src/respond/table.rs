//! What a [`Responder`](super::Responder) knows of its tree, worked out once: every
//! entry by its path below the served directory, in byte order, and every file with
//! its content type, its entity tag and its precompressed siblings; each directory
//! knows its index. Entries with a name segment that begins with `.` are left out
//! unless the responder serves them ([`hidden`](super::hidden)).

use alloc::boxed::Box;
use alloc::string::String;
use alloc::vec::Vec;

use super::encoding::Coding;
use super::hidden::is_hidden;
use super::known_tags::KnownTags;
use super::tag::Tag;
use super::target::Decoded;
use crate::{Dir, DirEntry, File};

/// One entry of the served tree.
#[derive(Debug)]
pub(crate) struct Row<'a> {
    /// The path below the served directory: empty for that directory itself.
    pub(crate) key: &'a str,
    pub(crate) kind: Kind,
}

/// What a row is, by its place in [`Table::files`].
#[derive(Clone, Copy, Debug)]
pub(crate) enum Kind {
    File(usize),
    /// A directory, and its `index.html`.
    Dir(Option<usize>),
}

/// A file of the served tree.
#[derive(Debug)]
pub(crate) struct FileRow<'a> {
    pub(crate) file: &'a File<'a>,
    /// Its content type, looked up once.
    pub(crate) mime_type: &'static str,
    /// Its siblings, in the order of [`Coding::ALL`].
    pub(crate) siblings: [Option<usize>; 2],
    /// Whether it is marked as never changing, for its `Cache-Control`.
    pub(crate) immutable: bool,
}

#[derive(Debug)]
pub(crate) struct Table<'a> {
    /// Sorted by key; entries that share a key stay in walk order.
    rows: Box<[Row<'a>]>,
    /// In walk order.
    files: Box<[FileRow<'a>]>,
    /// Every file's tag, in the order of `files`.
    tags: Box<[Tag]>,
}

impl<'a> Table<'a> {
    /// The table of `root`'s entries; with `dotfiles`, those with a segment that
    /// begins with `.` too. Each file's tag is taken from `known` where it has it.
    pub(crate) fn new(root: &Dir<'a>, dotfiles: bool, known: &KnownTags) -> Table<'a> {
        let mut rows = Vec::with_capacity(root.walk().len() + 1);
        let mut files = Vec::new();
        let mut tags = Vec::new();
        rows.push(Row {
            key: "",
            kind: Kind::Dir(None),
        });
        for entry in root.walk() {
            // Paths below a directory start with its path and a `/`; a tree built by
            // hand that breaks this cannot be served by path, so its stray entries are
            // left out.
            let Some(key) = key_below(root.path(), entry.path()) else {
                continue;
            };
            if !dotfiles && is_hidden(key) {
                continue;
            }
            let kind = match entry {
                DirEntry::File(file) => {
                    tags.push(known.tag(file.contents()));
                    files.push(FileRow {
                        file,
                        mime_type: file.mime_type(),
                        siblings: [None; 2],
                        immutable: false,
                    });
                    Kind::File(files.len() - 1)
                }
                DirEntry::Dir(_) => Kind::Dir(None),
            };
            rows.push(Row { key, kind });
        }
        rows.sort_by(|a, b| a.key.cmp(b.key));
        let mut table = Table {
            rows: rows.into_boxed_slice(),
            files: files.into_boxed_slice(),
            tags: tags.into_boxed_slice(),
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
                Kind::File(file) => {
                    self.files[file].siblings = Coding::ALL.map(|coding| {
                        name.clear();
                        name.push_str(key);
                        name.push_str(coding.suffix());
                        self.file_named(&name)
                    });
                }
                Kind::Dir(_) => {
                    name.clear();
                    if !key.is_empty() {
                        name.push_str(key);
                        name.push('/');
                    }
                    name.push_str("index.html");
                    self.rows[at].kind = Kind::Dir(self.file_named(&name));
                }
            }
        }
    }

    /// Marks the files whose keys pass `marked` as never changing.
    pub(crate) fn mark_immutable(&mut self, marked: impl Fn(&str) -> bool) {
        for row in &self.rows {
            if let Kind::File(file) = row.kind {
                self.files[file].immutable = marked(row.key);
            }
        }
    }

    /// The file whose key is `key`, if the first entry with that key is a file.
    pub(crate) fn file_named(&self, key: &str) -> Option<usize> {
        match self.find(key.as_bytes(), false)?.kind {
            Kind::File(file) => Some(file),
            Kind::Dir(_) => None,
        }
    }

    /// The first row, in walk order, whose key is the decoding of `encoded_key`, a
    /// path that [`check_path`](super::target::check_path) accepted; `encoded` tells
    /// whether it holds escapes at all.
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

    pub(crate) fn file(&self, file: usize) -> &FileRow<'a> {
        &self.files[file]
    }

    pub(crate) fn tag(&self, file: usize) -> Tag {
        self.tags[file]
    }

    /// How many files the table holds.
    pub(crate) fn files(&self) -> usize {
        self.files.len()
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
