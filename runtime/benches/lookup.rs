//! Lookup time in a directory of 10,000 files against a linear scan of its entries.
//!
//! Run with `cargo bench -p trove`. Prints nanoseconds per lookup for hits and misses,
//! in a directory whose paths are in byte order (bisected), and in two where one odd
//! name breaks that order: the entries before it are bisected, the rest scanned.

use std::hint::black_box;
use std::time::Instant;

use trove::{Dir, DirEntry, File};

const ENTRIES: usize = 10_000;
const ROUNDS: usize = 20;

/// Where a directory `big` of `ENTRIES` files gets one more whose path sorts out of the
/// order in which names list.
#[derive(Clone, Copy)]
enum OddName {
    None,
    /// `file-0\x` lists after every `file-0…`, but its path `big/file-0/x` sorts first.
    Last,
    /// `file-02000.txt\x80` lists before `file-02000.txté`, but U+FFFD sorts after é.
    Early,
}

fn big_dir(odd: OddName) -> Dir<'static> {
    let mut entries: Vec<DirEntry<'static>> = (0..ENTRIES)
        .map(|i| {
            let path: &'static str = Box::leak(format!("big/file-{i:05}.txt").into_boxed_str());
            DirEntry::File(File::new(path, b"contents"))
        })
        .collect();
    match odd {
        OddName::None => {}
        OddName::Last => entries.push(DirEntry::File(File::new("big/file-0/x", b""))),
        OddName::Early => {
            let at = 2001;
            entries.insert(
                at,
                DirEntry::File(File::new("big/file-02000.txt\u{fffd}", b"")),
            );
            entries.insert(
                at + 1,
                DirEntry::File(File::new("big/file-02000.txté", b"")),
            );
        }
    }
    Dir::new("big", Box::leak(entries.into_boxed_slice()))
}

fn queries() -> Vec<String> {
    // Every 7th entry, spread over the whole directory, and as many misses.
    (0..ENTRIES)
        .step_by(7)
        .flat_map(|i| {
            [
                format!("big/file-{i:05}.txt"),
                format!("big/file-{i:05}.bin"),
            ]
        })
        .collect()
}

/// Nanoseconds per call of `lookup` over all `queries`, best of `ROUNDS`.
fn time(queries: &[String], lookup: impl Fn(&str) -> bool) -> f64 {
    let mut best = f64::INFINITY;
    for _ in 0..ROUNDS {
        let start = Instant::now();
        let mut found = 0;
        for query in queries {
            found += usize::from(lookup(black_box(query)));
        }
        black_box(found);
        best = best.min(start.elapsed().as_nanos() as f64 / queries.len() as f64);
    }
    best
}

fn linear_scan<'a>(dir: &Dir<'a>, query: &str) -> Option<&'a DirEntry<'a>> {
    dir.entries().iter().find(|entry| entry.path() == query)
}

fn main() {
    let queries = queries();
    for (label, dir) in [
        ("paths in order", big_dir(OddName::None)),
        ("out of order at the end", big_dir(OddName::Last)),
        ("out of order from entry 2,002", big_dir(OddName::Early)),
    ] {
        for (query, expected) in queries.iter().zip([true, false].iter().cycle()) {
            assert_eq!(dir.contains(query), *expected, "{query}");
        }
        let get = time(&queries, |q| dir.get(q).is_some());
        let scan = time(&queries, |q| linear_scan(&dir, q).is_some());
        println!(
            "{ENTRIES} entries, {label}: get {get:.0} ns/lookup, linear scan {scan:.0} ns/lookup ({:.1}x)",
            scan / get
        );
    }
}
