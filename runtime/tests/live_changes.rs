//! A live source follows the disk: each change is in every snapshot taken
//! `REFRESH_INTERVAL` or more after it, snapshots between changes share one
//! tree, and a file rewritten all the time is never seen torn.
// Links, and the times and identities these changes play with, are Unix's.
#![cfg(unix)]

mod support;

use std::fs::{self, File};
use std::os::unix::fs::{symlink, FileExt};
use std::path::Path;
use std::sync::atomic::{AtomicBool, Ordering};
use std::thread;
use std::time::{Duration, SystemTime};

use support::fixture::{make_link, write_file, TempDir};
use support::live_source::live_source;
use trove::live::{REFRESH_INTERVAL, SETTLING_FINE};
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

#[test]
fn every_change_is_seen_within_the_refresh_interval() {
    let base = TempDir::new("live-changes");
    let root = base.path().join("site");
    make_site(&root);
    let source = live_source(&root);
    // Files younger than the settling time are read on every look whatever
    // their stamps say; these changes are to be seen by their stamps.
    thread::sleep(SETTLING_FINE + Duration::from_millis(100));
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

    // Each change, and the lines of the listing it takes out and puts in.
    let changes: [(&str, Change, &[&str], &[&str]); 9] = [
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
                thread::sleep(REFRESH_INTERVAL);
                assert!(listing(source)
                    .unwrap()
                    .contains(&"v2/app.js=2nd".to_string()));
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
        // Snapshots taken at once may or may not show it...
        let _ = listing(source);
        // ...and every one taken the interval later does.
        thread::sleep(REFRESH_INTERVAL);
        expected.retain(|line| !gone.contains(&line.as_str()));
        expected.extend(added.iter().map(|line| line.to_string()));
        expected.sort();
        let mut seen = listing(source).unwrap();
        seen.sort();
        assert_eq!(seen, expected, "after {what}");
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
    thread::sleep(REFRESH_INTERVAL);
    let changed = source.snapshot().unwrap();
    assert!(!first.same_tree(&changed));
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

#[test]
fn a_file_rewritten_all_the_time_is_never_seen_torn() {
    const SIZE: usize = 1 << 20;
    let base = TempDir::new("live-torn");
    let root = base.path().join("site");
    write_file(&root.join("in_place.bin"), &[b'a'; SIZE]);
    write_file(&root.join("renamed.bin"), &[b'a'; SIZE]);
    let source = live_source(&root);
    // A first look while the files hold still: from then on a file that
    // never holds still for a whole read keeps its last whole version. With
    // no version yet, such a file is an error value, and a slow machine
    // (a debug build under load) may read none while the writers run.
    source.snapshot().unwrap();
    let stop = AtomicBool::new(false);
    // Stops the writers however the reader's loop ends, a failed check
    // included, so that the scope can end.
    struct StopOnDrop<'a>(&'a AtomicBool);
    impl Drop for StopOnDrop<'_> {
        fn drop(&mut self) {
            self.0.store(true, Ordering::Relaxed);
        }
    }

    thread::scope(|scope| {
        // One writer rewrites a file in place, keeping its length, as some
        // editors do; the other writes a new file and renames it over, as
        // others do. Each rests a moment between versions, as people do.
        scope.spawn(|| {
            let file = File::options()
                .write(true)
                .open(root.join("in_place.bin"))
                .unwrap();
            for version in (b'a'..=b'z').cycle() {
                if stop.load(Ordering::Relaxed) {
                    break;
                }
                file.write_all_at(&[version; SIZE], 0).unwrap();
                thread::sleep(Duration::from_millis(2));
            }
        });
        scope.spawn(|| {
            let fresh = base.path().join("fresh.bin");
            for version in (b'a'..=b'z').cycle() {
                if stop.load(Ordering::Relaxed) {
                    break;
                }
                fs::write(&fresh, [version; SIZE]).unwrap();
                fs::rename(&fresh, root.join("renamed.bin")).unwrap();
                thread::sleep(Duration::from_millis(2));
            }
        });

        let _stop = StopOnDrop(&stop);
        let mut versions = std::collections::BTreeSet::new();
        for _ in 0..40 {
            let snapshot = source.snapshot().unwrap();
            for file in snapshot.dir().files() {
                let bytes = file.contents();
                assert_eq!(bytes.len(), SIZE, "{}", file.path());
                assert!(
                    bytes.iter().all(|&byte| byte == bytes[0]),
                    "{} was read torn",
                    file.path()
                );
                versions.insert((file.path().to_string(), bytes[0]));
            }
            thread::sleep(REFRESH_INTERVAL);
        }
        assert!(
            versions.len() > 4,
            "the writers were seen at work: {versions:?}"
        );
    });
}
