//! A tour of an embedded tree: `examples/tour-tree/` is read when this
//! example is compiled and lives inside the executable from then on.
//!
//! Run it with `cargo run -p trove --example tour`.

use trove::{Dir, DirEntry};

static TOUR: Dir<'static> = trove::trove!("$CARGO_MANIFEST_DIR/examples/tour-tree");

fn main() {
    println!("tour-tree/ (embedded at compile time)");
    print_entries(&TOUR, "");

    if let Some(readme) = find_file(&TOUR, "README.txt") {
        println!("\n{}:", readme.path());
        print!("{}", String::from_utf8_lossy(readme.contents()));
    }
}

/// Prints `dir`'s entries as the branches of a tree, each file with its size.
fn print_entries(dir: &Dir<'_>, prefix: &str) {
    let entries = dir.entries();
    for (index, entry) in entries.iter().enumerate() {
        let last = index + 1 == entries.len();
        let (branch, next_prefix) = if last {
            ("└── ", "    ")
        } else {
            ("├── ", "│   ")
        };
        match entry {
            DirEntry::Dir(sub) => {
                println!("{prefix}{branch}{}/", name_of(sub.path()));
                print_entries(sub, &format!("{prefix}{next_prefix}"));
            }
            DirEntry::File(file) => {
                let size = file.contents().len();
                println!("{prefix}{branch}{}  ({size} bytes)", name_of(file.path()));
            }
        }
    }
}

/// The last name of a path like `notes/2026/january.md`.
fn name_of(path: &str) -> &str {
    path.rsplit('/').next().unwrap_or(path)
}

/// The file directly in `dir` whose path is `path`.
fn find_file<'d>(dir: &'d Dir<'static>, path: &str) -> Option<&'d trove::File<'static>> {
    dir.entries().iter().find_map(|entry| match entry {
        DirEntry::File(file) if file.path() == path => Some(file),
        _ => None,
    })
}
