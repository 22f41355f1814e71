//! Walk time per entry: a wide directory, a tree a few levels deep, and a chain deeper
//! than the levels the walk keeps, where climbing back up means descending again; then
//! `glob`, which walks too, with patterns that match in different places.
//!
//! Run with `cargo bench -p trove`.

use std::hint::black_box;
use std::time::Instant;

use trove::{Dir, DirEntry, File};

const ROUNDS: usize = 20;

fn leak(path: String) -> &'static str {
    Box::leak(path.into_boxed_str())
}

/// `width` files and `width` subdirectories at every level, `depth` levels down.
fn tree(path: &str, width: usize, depth: usize) -> Vec<DirEntry<'static>> {
    let child = |name: String| {
        if path.is_empty() {
            name
        } else {
            format!("{path}/{name}")
        }
    };
    let mut entries: Vec<DirEntry<'static>> = (0..width)
        .map(|i| DirEntry::File(File::new(leak(child(format!("f{i:05}"))), b"")))
        .collect();
    if depth > 0 {
        for i in 0..width {
            let sub = child(format!("d{i:05}"));
            let inner = Box::leak(tree(&sub, width, depth - 1).into_boxed_slice());
            entries.push(DirEntry::Dir(Dir::new(leak(sub), inner)));
        }
    }
    entries
}

/// One directory a level, `depth` deep, each with `siblings` files beside the next.
fn chain(depth: usize, siblings: usize) -> Vec<DirEntry<'static>> {
    let mut entries: Vec<DirEntry<'static>> = Vec::new();
    for level in (1..=depth).rev() {
        let path = vec!["d"; level].join("/");
        let mut here = vec![DirEntry::Dir(Dir::new(
            leak(path.clone()),
            Box::leak(entries.into_boxed_slice()),
        ))];
        here.extend(
            (0..siblings).map(|i| DirEntry::File(File::new(leak(format!("{path}{i}")), b""))),
        );
        entries = here;
    }
    entries
}

/// Nanoseconds per entry of `dir` for `visit`, best of `ROUNDS`.
fn time(dir: &Dir<'_>, visit: impl Fn(&Dir<'_>) -> usize) -> f64 {
    let mut best = f64::INFINITY;
    for _ in 0..ROUNDS {
        let start = Instant::now();
        black_box(visit(black_box(dir)));
        best = best.min(start.elapsed().as_nanos() as f64 / dir.walk().len() as f64);
    }
    best
}

fn main() {
    let cases = [
        ("one directory of 10,000 files", tree("", 10_000, 0)),
        (
            "10 files and 10 directories a level, 4 levels",
            tree("", 10, 4),
        ),
        (
            "a chain 1,000 levels deep, 10 files a level",
            chain(1_000, 10),
        ),
    ];
    for (label, entries) in cases {
        let dir = Dir::new("", Box::leak(entries.into_boxed_slice()));
        println!(
            "walk, {label} ({} entries): {:.1} ns/entry",
            dir.walk().len(),
            time(&dir, |dir| dir.walk().count())
        );
    }
    let bushy = Dir::new("", Box::leak(tree("", 10, 4).into_boxed_slice()));
    let patterns = [
        "**",
        "**/f00003",
        "d00001/**/f*",
        "*/*/d0000[0-4]/*",
        "*/*/*/*/[!f]*",
    ];
    for pattern in patterns {
        let matches = bushy.glob(pattern).unwrap().count();
        println!(
            "glob {pattern:?} over the tree of 4 levels ({matches} matches): {:.1} ns/entry",
            time(&bushy, |dir| dir.glob(pattern).unwrap().count())
        );
    }
}
