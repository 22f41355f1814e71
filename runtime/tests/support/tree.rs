//! Trees built at run time the way `trove!` builds them at compile time, and plain
//! recursive versions of the walk and the lookups to check the real ones against.

#![allow(dead_code)] // each test file uses its own part of this

use trove::{Dir, DirEntry, File};

/// A directory with the given path and entries, leaked so the tree can be `'static`.
pub fn dir(path: &str, entries: Vec<DirEntry<'static>>) -> DirEntry<'static> {
    DirEntry::Dir(Dir::new(leak(path), Box::leak(entries.into_boxed_slice())))
}

pub fn file(path: &str, contents: &[u8]) -> DirEntry<'static> {
    DirEntry::File(File::new(leak(path), Box::leak(contents.into())))
}

pub fn root(entries: Vec<DirEntry<'static>>) -> Dir<'static> {
    *dir("", entries).as_dir().unwrap()
}

fn leak(text: &str) -> &'static str {
    Box::leak(text.into())
}

/// The path text `trove!` gives a name: invalid UTF-8 as U+FFFD, `\` as `/`.
pub fn name_to_path(name: &[u8]) -> String {
    String::from_utf8_lossy(name).replace('\\', "/")
}

/// The path of the entry `name` in the directory at `parent`.
pub fn child_path(parent: &str, name: &[u8]) -> String {
    if parent.is_empty() {
        name_to_path(name)
    } else {
        format!("{parent}/{}", name_to_path(name))
    }
}

/// A directory listing as `trove!` receives it: names sorted as bytes, each entry a file
/// (`None`) or a directory with its own listing.
pub struct Listing(pub Vec<(Vec<u8>, Option<Listing>)>);

impl Listing {
    /// The tree `trove!` makes of this listing: every path from the names, entries in
    /// the byte order of the names, each file holding its own path as contents.
    pub fn embed(mut self, path: &str) -> Vec<DirEntry<'static>> {
        self.0.sort_by(|a, b| a.0.cmp(&b.0));
        self.0
            .into_iter()
            .map(|(name, sub)| {
                let path = child_path(path, &name);
                match sub {
                    Some(listing) => {
                        let entries = listing.embed(&path);
                        dir(&path, entries)
                    }
                    None => file(&path, path.as_bytes()),
                }
            })
            .collect()
    }
}

/// A small deterministic generator, so that failures repeat.
pub struct Rng(u64);

impl Rng {
    pub fn new(seed: u64) -> Self {
        Rng(seed.wrapping_mul(0x9e37_79b9_7f4a_7c15) | 1)
    }

    pub fn below(&mut self, n: usize) -> usize {
        self.0 ^= self.0 << 13;
        self.0 ^= self.0 >> 7;
        self.0 ^= self.0 << 17;
        (self.0 % n as u64) as usize
    }
}

/// A random listing `depth` levels deep whose names are drawn from pieces that make
/// paths collide and fall out of order: `\`, `.`, a lone 0x80, é, and U+FFFD itself.
pub fn random_listing(rng: &mut Rng, depth: usize, width: usize) -> Listing {
    const PIECES: &[&[u8]] = &[
        b"a",
        b"b",
        b"\\",
        b".",
        b"\x80",
        "é".as_bytes(),
        "\u{fffd}".as_bytes(),
    ];
    let mut names: Vec<Vec<u8>> = (0..rng.below(width + 1))
        .map(|_| {
            (0..1 + rng.below(3))
                .flat_map(|_| PIECES[rng.below(PIECES.len())].iter().copied())
                .collect()
        })
        .collect();
    names.sort();
    names.dedup();
    Listing(
        names
            .into_iter()
            .map(|name| {
                let sub =
                    (depth > 0 && rng.below(3) == 0).then(|| random_listing(rng, depth - 1, width));
                (name, sub)
            })
            .collect(),
    )
}

/// Every entry below `dir` in walk order, by plain recursion.
pub fn reference_walk<'a>(dir: &Dir<'a>) -> Vec<&'a DirEntry<'a>> {
    let mut out = Vec::new();
    for entry in dir.entries() {
        out.push(entry);
        if let DirEntry::Dir(sub) = entry {
            out.extend(reference_walk(sub));
        }
    }
    out
}

/// What `Dir::get` must return: the first entry in walk order with that path.
pub fn reference_get<'a>(dir: &Dir<'a>, path: &str) -> Option<&'a DirEntry<'a>> {
    reference_walk(dir)
        .into_iter()
        .find(|entry| entry.path() == path)
}

/// Every path the lookups should be tried with in `dir`: each entry's, each `/`-ended
/// prefix of those, and near misses.
pub fn queries(dir: &Dir<'_>) -> Vec<String> {
    let mut queries = vec![String::new(), "/".into(), "zz".into()];
    for entry in reference_walk(dir) {
        let path = entry.path();
        queries.push(path.into());
        queries.push(format!("{path}/"));
        queries.push(format!("{path}x"));
        queries.push(format!("/{path}"));
        queries.extend(path.match_indices('/').map(|(i, _)| path[..i].to_string()));
    }
    queries.sort();
    queries.dedup();
    queries
}

/// Whether two lookup results are the very same entry (or both missing).
pub fn same<T>(a: Option<&T>, b: Option<&T>) -> bool {
    match (a, b) {
        (Some(a), Some(b)) => std::ptr::eq(a, b),
        (None, None) => true,
        _ => false,
    }
}
