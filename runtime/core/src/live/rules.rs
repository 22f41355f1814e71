//! The rules by which `trove!` walks a tree, kept here, in one place, for the
//! walk that reads the same tree at run time; they are the macro's own
//! (`src/embed/walk_rules.h` of the macro crate), numbered as there. A tree
//! read by them is the tree the macro would embed at that moment, entry for
//! entry and byte for byte, and a tree the macro refuses is refused with its
//! message:
//!
//! 1. [`root_status`]: the root, links followed, is a directory, and no
//!    longer than the system takes.
//! 2. [`sorted_names`]: every directory walked is listed: all its names but
//!    `.` and `..` (hidden ones included), in the unsigned byte order of the
//!    names.
//! 3. [`classify`]: each entry is what its path reaches with links followed:
//!    a directory, walked in its turn, or a regular file; anything else (a
//!    dangling link, a fifo, a socket, a device) ends the walk.
//! 4. [`refuse_way_back`]: a directory that is one of the directories the
//!    walk is inside of (a link to an ancestor) ends the walk.
//! 5. The macro makes each file's path absolute for `include_bytes!`; read
//!    here, a file needs no such path, so this rule has no part at run time.
//! 6. A file's contents are read (here every file's, the macro's only for a
//!    file embedded inline); contents that cannot be read end the walk with
//!    the macro's message for them ([`read_contents`]).
//!
//! Each failure's message has its own function in `super::messages`, named
//! as in the repository's `contract/walk_rules.txt`.
//!
//! The patterns of a source with patterns come first (`super::patterns`), as
//! they come before the macro's rules: no rule applies to an entry that they
//! leave out, nor to anything below it.
//!
//! And what every walk shares: [`path_text`] makes an entry's path, the names
//! below the root joined by `/`, each name's invalid UTF-8 made U+FFFD and
//! each `\` a `/`, the root's empty; [`walk`] goes depth first, each directory
//! in its sorted order, so the first failure met in that order is the one
//! reported. Messages name paths as the macro resolved them (the root as
//! written in the template, then the names), whatever directory the program
//! runs in.

use std::ffi::OsString;
use std::fs::{self, Metadata};
use std::io;
use std::path::{Path, PathBuf};
use std::sync::Arc;

use super::identity::{identity_of, Identity};
use super::limit::{refuse_root_too_long, LONGEST_PATH};
use super::messages;
use super::patterns::{Fate, Patterns};
use super::read::{FileAt, FileCache};
use super::tree::Node;
use super::writers::Writers;
use crate::SourceError;

/// The root of a live tree: as the macro resolved it, for messages, and made
/// absolute where the program was compiled, for reading.
pub(crate) struct Root {
    shown: &'static str,
    read: PathBuf,
}

impl Root {
    pub(crate) fn new(shown: &'static str, absolute: &'static [u8]) -> Root {
        Root {
            shown,
            read: path_of_bytes(absolute).unwrap_or_else(|| PathBuf::from(shown)),
        }
    }
}

/// The path of `bytes` as the compiler's system wrote it. Elsewhere than on
/// Unix only UTF-8 is taken; the root as resolved is used otherwise.
fn path_of_bytes(bytes: &[u8]) -> Option<PathBuf> {
    #[cfg(unix)]
    return Some(PathBuf::from(
        <std::ffi::OsStr as std::os::unix::ffi::OsStrExt>::from_bytes(bytes),
    ));
    #[cfg(not(unix))]
    return std::str::from_utf8(bytes).ok().map(PathBuf::from);
}

/// One directory of the walk: where it is read from, how messages name it,
/// and its path text.
struct Place {
    read: PathBuf,
    shown: Vec<u8>,
    text: String,
}

impl Place {
    /// The entry `name` of this directory.
    fn child(&self, name: &OsString) -> Place {
        let bytes = name.as_encoded_bytes();
        let mut shown = self.shown.clone();
        if shown.last() != Some(&b'/') {
            shown.push(b'/');
        }
        shown.extend_from_slice(bytes);
        Place {
            read: self.read.join(name),
            shown,
            text: path_text(&self.text, bytes),
        }
    }

    fn shown(&self) -> String {
        String::from_utf8_lossy(&self.shown).into_owned()
    }
}

/// The path text of the entry `name` of the directory whose text is
/// `parent` (what every walk shares; no numbered rule).
fn path_text(parent: &str, name: &[u8]) -> String {
    let name = String::from_utf8_lossy(name).replace('\\', "/");
    if parent.is_empty() {
        name
    } else {
        format!("{parent}/{name}")
    }
}

/// The walk's state: the directories it is inside of, with the names
/// messages give them, the files read so far, and what the system tells of
/// their writers.
struct Walk<'c> {
    patterns: &'c Patterns,
    inside: Vec<(Identity, String)>,
    previous: &'c FileCache,
    files: FileCache,
    writers: &'c mut Writers,
    nodes: Vec<Node>,
}

/// The tree at `root` as the macro would embed it now, in walk order, with
/// the bytes of its files in a new cache (those unchanged since `previous`
/// taken from it); or the macro's message for the first failure. A file whose
/// writer is not done keeps its version in `previous`, or is left out where
/// it has none (`FileCache::contents`).
pub(crate) fn walk(
    root: &Root,
    patterns: &Patterns,
    previous: &FileCache,
    writers: &mut Writers,
) -> Result<(Vec<Node>, FileCache), SourceError> {
    let place = Place {
        read: root.read.clone(),
        shown: root.shown.as_bytes().to_vec(),
        text: String::new(),
    };
    let status = root_status(root)?;
    let mut walk = Walk {
        patterns,
        inside: Vec::new(),
        previous,
        files: FileCache::new(),
        writers,
        nodes: Vec::new(),
    };
    let identity = identity_of(&place.read, &status)
        .map_err(|_| fail(messages::not_a_directory(root.shown)))?;
    walk.writers.begin_look();
    walk_dir(&mut walk, &place, &status, identity, false)?;
    walk.writers.end_look();
    Ok((walk.nodes, walk.files))
}

/// Walks the directory at `place`; `kept` says that an include pattern
/// matched it or a directory above it. Whether it holds an entry; where the
/// patterns leave out a directory that holds none, its nodes are taken back.
fn walk_dir(
    walk: &mut Walk<'_>,
    place: &Place,
    status: &Metadata,
    identity: Identity,
    kept: bool,
) -> Result<bool, SourceError> {
    // Watched before it is listed, so that no change after the listing goes
    // unreported.
    let watch = walk.writers.directory(&place.read, status);
    let names = sorted_names(&place.read)
        .map_err(|error| fail(messages::unlisted(&place.shown(), &error)))?;
    let at = walk.nodes.len();
    walk.nodes.push(Node::Dir {
        path: place.text.as_str().into(),
        entries: 0,
    });
    walk.inside.push((identity, place.shown()));
    let mut held = 0;
    for (name, entry) in &names {
        let child = place.child(name);
        let Some(kind) = kind_to_walk(walk.patterns, &child, entry, kept)? else {
            continue;
        };
        match kind {
            (Kind::Dir(status), fate) => {
                // A directory that cannot be opened to ask its identity is
                // neither, as the macro's walk takes an entry it cannot open.
                let identity = identity_of(&child.read, &status)
                    .map_err(|_| fail(messages::neither_file_nor_directory(&child.shown())))?;
                refuse_way_back(&walk.inside, &child, &identity)?;
                let start = walk.nodes.len();
                if !walk_dir(walk, &child, &status, identity, fate == Fate::Kept)?
                    && walk.patterns.prunes_empty_directories()
                {
                    walk.nodes.truncate(start);
                    continue;
                }
            }
            (Kind::File(status), _) => {
                let file = FileAt {
                    path: &child.read,
                    status: &status,
                    dir: watch,
                    name,
                };
                let Some(contents) = read_contents(walk, &child, file)? else {
                    continue;
                };
                walk.nodes.push(Node::File {
                    path: Arc::from(child.text.as_str()),
                    contents,
                });
            }
        }
        held += 1;
    }
    walk.inside.pop();
    if let Node::Dir { entries, .. } = &mut walk.nodes[at] {
        *entries = held;
    }
    Ok(held > 0)
}

/// What the entry at `child` is and what the patterns make of it, or nothing
/// where they leave it out. A left-out entry is not classified by rule 3:
/// one left out whatever it is is not even queried, and one whose fate hangs
/// on being a directory is queried only to see whether it is one.
fn kind_to_walk(
    patterns: &Patterns,
    child: &Place,
    entry: &fs::DirEntry,
    below_kept: bool,
) -> Result<Option<(Kind, Fate)>, SourceError> {
    let as_file = patterns.fate(&child.text, false, below_kept);
    let as_dir = patterns.fate(&child.text, true, below_kept);
    if as_file == as_dir {
        return match as_file {
            Fate::Left => Ok(None),
            fate => classify(child, entry).map(|kind| kind.map(|kind| (kind, fate))),
        };
    }
    match status_of(child, entry) {
        Ok(status) if status.is_dir() => {
            Ok((as_dir != Fate::Left).then_some((Kind::Dir(status), as_dir)))
        }
        _ if as_file == Fate::Kept => {
            classify(child, entry).map(|kind| kind.map(|kind| (kind, as_file)))
        }
        _ => Ok(None),
    }
}

/// Rule 1: the status of the root, links followed, where it is a directory
/// no longer than the system takes.
fn root_status(root: &Root) -> Result<Metadata, SourceError> {
    refuse_root_too_long(root.shown)?;
    match fs::metadata(&root.read) {
        Ok(status) if status.is_dir() => Ok(status),
        _ => Err(fail(messages::not_a_directory(root.shown))),
    }
}

/// What an entry is, links followed, with its status.
enum Kind {
    Dir(Metadata),
    File(Metadata),
}

/// Rule 3: a directory or a regular file once links are followed; anything
/// else, a failed status query included, is neither. An entry gone since the
/// listing (renamed or removed in the moment between, as a save through a
/// temporary file does) is nothing: the macro, walking a moment later, would
/// not have listed it, and the next look sees the tree as it is by then.
///
/// An entry that is no link is queried relative to its open directory,
/// which answers as the query of its whole path would: the path up to the
/// directory was looked up when it was opened. A link, and a path longer
/// than the system takes whole, is queried by its whole path.
fn classify(place: &Place, entry: &fs::DirEntry) -> Result<Option<Kind>, SourceError> {
    match status_of(place, entry) {
        Ok(status) if status.is_dir() => Ok(Some(Kind::Dir(status))),
        Ok(status) if status.is_file() => Ok(Some(Kind::File(status))),
        Err(error) if gone(place, &error) => Ok(None),
        _ => Err(fail(messages::neither_file_nor_directory(&place.shown()))),
    }
}

/// Whether the entry at `place`, which a query answered with `error`, is no
/// longer in its directory: the entry itself is not found, links not
/// followed, where a dangling link would still be.
fn gone(place: &Place, error: &io::Error) -> bool {
    error.kind() == io::ErrorKind::NotFound
        && fs::symlink_metadata(&place.read)
            .is_err_and(|error| error.kind() == io::ErrorKind::NotFound)
}

/// The status of the entry at `place`, links followed: relative to its open
/// directory where it is no link, by its whole path otherwise.
fn status_of(place: &Place, entry: &fs::DirEntry) -> io::Result<Metadata> {
    let is_link = entry.file_type().map_or(true, |kind| kind.is_symlink());
    let too_long = LONGEST_PATH.is_some_and(|(longest, _)| place.read.as_os_str().len() > longest);
    match entry.metadata() {
        Ok(status) if !is_link && !too_long && !status.file_type().is_symlink() => Ok(status),
        _ => fs::metadata(&place.read),
    }
}

/// Rule 4: the directory `child` of `identity` is none of those the walk is
/// `inside`.
fn refuse_way_back(
    inside: &[(Identity, String)],
    child: &Place,
    identity: &Identity,
) -> Result<(), SourceError> {
    match inside.iter().find(|(seen, _)| seen == identity) {
        Some((_, ancestor)) => Err(fail(messages::leads_back(&child.shown(), ancestor))),
        None => Ok(()),
    }
}

/// Rule 6: the contents of `file`, the entry at `child`; nothing where no
/// version of it is done yet, or where it is gone since it was listed.
fn read_contents(
    walk: &mut Walk<'_>,
    child: &Place,
    file: FileAt<'_>,
) -> Result<Option<Arc<[u8]>>, SourceError> {
    match walk.files.contents(walk.previous, walk.writers, file) {
        // Renamed or removed since it was listed: gone from the tree.
        Err(error) if gone(child, &error) => Ok(None),
        read => read.map_err(|error| fail(messages::unreadable(&child.shown(), &error))),
    }
}

/// Rule 2: the entries of the directory at `path` with their names, sorted
/// by the names' bytes.
fn sorted_names(path: &Path) -> io::Result<Vec<(OsString, fs::DirEntry)>> {
    let mut names = fs::read_dir(path)?
        .map(|entry| entry.map(|entry| (entry.file_name(), entry)))
        .collect::<io::Result<Vec<_>>>()?;
    names.sort_unstable_by(|a, b| a.0.as_encoded_bytes().cmp(b.0.as_encoded_bytes()));
    Ok(names)
}

fn fail(message: String) -> SourceError {
    SourceError::new(message)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn an_entry_gone_since_the_listing_is_left_out_and_a_dangling_link_still_fails() {
        let dir = crate::test_support::scratch_path("live-rules-gone");
        let _ = fs::remove_dir_all(&dir);
        fs::create_dir_all(&dir).unwrap();
        fs::write(dir.join("saved.tmp"), b"renamed away next").unwrap();
        #[cfg(unix)]
        std::os::unix::fs::symlink(dir.join("nowhere"), dir.join("dangling")).unwrap();
        let place = Place {
            read: dir.clone(),
            shown: b"site".to_vec(),
            text: String::new(),
        };
        let names = sorted_names(&dir).unwrap();
        fs::remove_file(dir.join("saved.tmp")).unwrap();
        for (name, entry) in &names {
            let child = place.child(name);
            let not_found = io::Error::from(io::ErrorKind::NotFound);
            match name.to_str() {
                Some("saved.tmp") => {
                    assert!(gone(&child, &not_found));
                    // Where the listing carries each entry's status (Windows),
                    // the entry is taken for a file, and found gone when read.
                    #[cfg(unix)]
                    assert!(matches!(classify(&child, entry), Ok(None)));
                }
                Some("dangling") => {
                    assert!(!gone(&child, &not_found));
                    assert_eq!(
                        classify(&child, entry).err().map(|error| error.to_string()),
                        Some(messages::neither_file_nor_directory("site/dangling"))
                    );
                }
                other => panic!("unexpected entry {other:?}"),
            }
        }
        fs::remove_dir_all(&dir).unwrap();
    }
}
