//! A live source follows the disk: each change is in every snapshot taken
//! soon after it (the refresh interval after its writer closed the file, or
//! the settle time where that is not told), and snapshots between changes
//! share one tree. `live_writers.rs` has the writers caught mid-write.
// Links, and the times and identities these changes play with, are Unix's.
#![cfg(unix)]

mod support;

use std::fs::{self, File};
use std::os::unix::fs::symlink;
use std::path::Path;
use std::thread;
use std::time::{Duration, SystemTime};

use support::fixture::{make_link, write_file, TempDir};
use support::live_source::{eventually, live_source};
use trove::live::REFRESH_INTERVAL;
use trove::{DirEntry, Source};

/// Every path of the tree with a file's text, or `/` for a directory.
fn listing(source: &Source) -> Result<Vec<String>, String> {
    let snapshot = source.snapshot().map_err(|error| error.to_string())?;
    Ok(snapshot
        .dir()
        .walk()
        .map(|entry| match entry {
            DirEntry::Dir(dir) => format!("{}/", dir.path()),
            DirEntry::File(file) => format!(
                "{}={}",
                file.path(),
                String::from_utf8_lossy(file.contents())
            ),
        })
        .collect())
}

/// Writes `contents` to `path` and sets its modification time back to 1985,
/// long before any of the tree's files were written.
fn write_in_1985(path: &Path, contents: &[u8]) {
    fs::write(path, contents).unwrap();
    let in_1985 = SystemTime::UNIX_EPOCH + Duration::from_secs(499_162_500);
    let file = File::options().write(true).open(path).unwrap();
    file.set_modified(in_1985).unwrap();
}

/// Makes the tree every change starts from.
fn make_site(root: &Path) {
    write_file(&root.join("index.html"), b"home");
    write_file(&root.join("css/site.css"), b"red");
    write_file(&root.join("sub/inner.txt"), b"in");
    write_file(&root.join("v1/app.js"), b"one");
    write_file(&root.join("v2/app.js"), b"two");
    make_link("v1", &root.join("current"));
}

type Change = fn(&Path, &Source);

/// A change, and the lines of the listing it takes out and puts in.
type Case = (
    &'static str,
    Change,
    &'static [&'static str],
    &'static [&'static str],
);

#[test]
fn every_change_is_seen_soon_after_it() {
    let base = TempDir::new("live-changes");
    let root = base.path().join("site");
    make_site(&root);
    let source = live_source(&root);
    let start = listing(source).unwrap();
    assert_eq!(
        start,
        [
            "css/",
            "css/site.css=red",
            "current/",
            "current/app.js=one",
            "index.html=home",
            "sub/",
            "sub/inner.txt=in",
            "v1/",
            "v1/app.js=one",
            "v2/",
            "v2/app.js=two"
        ]
    );

    let changes: [Case; 9] = [
        (
            "a file added",
            |root, _| write_file(&root.join("css/new.css"), b"new"),
            &[],
            &["css/new.css=new"],
        ),
        (
            "a file edited, keeping its length",
            |root, _| fs::write(root.join("css/site.css"), b"blu").unwrap(),
            &["css/site.css=red"],
            &["css/site.css=blu"],
        ),
        (
            "a file edited, its time set back to 1985",
            |root, _| write_in_1985(&root.join("index.html"), b"HOME"),
            &["index.html=home"],
            &["index.html=HOME"],
        ),
        (
            "a file replaced by a copy that keeps an older time (cp -p, an archive)",
            |root, _| {
                let copy = root.join("../copy.css");
                write_in_1985(&copy, b"old");
                fs::rename(&copy, root.join("css/site.css")).unwrap();
            },
            &["css/site.css=blu"],
            &["css/site.css=old"],
        ),
        (
            "a file renamed",
            |root, _| fs::rename(root.join("css/new.css"), root.join("css/renamed.css")).unwrap(),
            &["css/new.css=new"],
            &["css/renamed.css=new"],
        ),
        (
            "a file removed",
            |root, _| fs::remove_file(root.join("css/renamed.css")).unwrap(),
            &["css/renamed.css=new"],
            &[],
        ),
        (
            "a directory replaced by a file",
            |root, _| {
                fs::remove_dir_all(root.join("sub")).unwrap();
                fs::write(root.join("sub"), b"now a file").unwrap();
            },
            &["sub/", "sub/inner.txt=in"],
            &["sub=now a file"],
        ),
        (
            "a link retargeted",
            |root, _| {
                let link = root.join("current");
                let fresh = root.join("../current.new");
                symlink("v2", &fresh).unwrap();
                fs::rename(&fresh, &link).unwrap();
            },
            &["current/app.js=one"],
            &["current/app.js=two"],
        ),
        (
            "a file edited in place, twice within one tick of the file system's clock",
            |root, source| {
                let path = root.join("v2/app.js");
                fs::write(&path, b"2nd").unwrap();
                eventually("the first write", || {
                    let seen = listing(source).unwrap();
                    seen.contains(&"v2/app.js=2nd".to_string()).then_some(())
                });
                // A second write of the same length right after the look,
                // most likely within the same tick: the same stamp.
                fs::write(&path, b"3rd").unwrap();
            },
            &["v2/app.js=two", "current/app.js=two"],
            &["v2/app.js=3rd", "current/app.js=3rd"],
        ),
    ];

    let mut expected = start;
    for (what, change, gone, added) in changes {
        change(&root, source);
        expected.retain(|line| !gone.contains(&line.as_str()));
        expected.extend(added.iter().map(|line| line.to_string()));
        expected.sort();
        // Each is seen once its writer is done: `live_writers.rs` checks
        // what snapshots hold until then, the benchmark how soon it comes.
        eventually(what, || {
            let mut seen = listing(source).unwrap();
            seen.sort();
            (seen == expected).then_some(())
        });
    }

    // The root removed, and put back.
    let moved = base.path().join("moved");
    fs::rename(&root, &moved).unwrap();
    thread::sleep(REFRESH_INTERVAL);
    assert_eq!(
        listing(source),
        Err(format!("\"{}\" is not a directory", root.display()))
    );
    fs::rename(&moved, &root).unwrap();
    thread::sleep(REFRESH_INTERVAL);
    let mut seen = listing(source).unwrap();
    seen.sort();
    assert_eq!(seen, expected, "after the root came back");
}

#[test]
fn snapshots_share_the_tree_until_something_changes() {
    let base = TempDir::new("live-same");
    let root = base.path().join("site");
    make_site(&root);
    let source = live_source(&root);
    let first = source.snapshot().unwrap();
    thread::sleep(REFRESH_INTERVAL);
    let unchanged = source.snapshot().unwrap();
    assert!(first.same_tree(&unchanged), "nothing changed on disk");

    write_file(&root.join("index.html"), b"changed");
    let changed = eventually("the change", || {
        let now = source.snapshot().unwrap();
        (!first.same_tree(&now)).then_some(now)
    });
    assert!(changed.generation() > first.generation());
    // The old snapshot keeps its version; the files that did not change
    // share their bytes with it.
    let bytes = |snapshot: &trove::Snapshot, path: &str| {
        snapshot.dir().file(path).unwrap().contents().as_ptr()
    };
    assert_eq!(first.dir().file("index.html").unwrap().contents(), b"home");
    assert_eq!(
        changed.dir().file("index.html").unwrap().contents(),
        b"changed"
    );
    assert_eq!(bytes(&first, "v1/app.js"), bytes(&changed, "v1/app.js"));
}
