//! Writers that pause in the middle of a version, as the ways programs save
//! a file do: a live source never serves a version that no writer finished,
//! and serves each writer's last version once it is done.
// The writers are threads, which WASI has none of; trove-core's own tests
// play writer and reader on one thread there.
#![cfg(not(target_os = "wasi"))]

mod support;

use std::fs::{self, File};
use std::io::{Seek, SeekFrom, Write};
use std::path::Path;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::{Duration, Instant, SystemTime};

use support::fixture::{write_file, TempDir};
use support::live_source::live_source;
use trove::live::{SETTLE_TIME, SETTLE_TIME_WRITER_OPEN};

/// How many versions each writer writes after the first.
const VERSIONS: u8 = 8;
/// How long each writer rests in the middle of a version: well within the
/// settle time.
const PAUSE: Duration = Duration::from_millis(25);

/// Version `k` of every file: one byte repeated, its length set by the byte,
/// so that a prefix of a version, or a version written over part of another,
/// is none.
fn version(k: u8) -> Vec<u8> {
    vec![b'a' + k; 100_000 + 37_000 * usize::from(k)]
}

fn is_a_version(bytes: &[u8]) -> bool {
    bytes
        .first()
        .is_some_and(|&first| first >= b'a' && bytes == version(first - b'a').as_slice())
}

/// One way of saving `bytes` to `path` with a pause in the middle.
type Save = fn(&Path, &[u8]);

/// Writes `bytes` to `file` in two halves with the pause between them.
fn halves(file: &mut File, bytes: &[u8]) {
    let (first, second) = bytes.split_at(bytes.len() / 2);
    file.write_all(first).unwrap();
    thread::sleep(PAUSE);
    file.write_all(second).unwrap();
}

const SAVES: [(&str, Save); 4] = [
    ("in_place.bin", |path, bytes| {
        // Over the old version without truncating it first, cut to length
        // at the end.
        let mut file = File::options().write(true).open(path).unwrap();
        file.seek(SeekFrom::Start(0)).unwrap();
        halves(&mut file, bytes);
        file.set_len(bytes.len() as u64).unwrap();
    }),
    ("truncated.bin", |path, bytes| {
        halves(&mut File::create(path).unwrap(), bytes);
    }),
    ("renamed.bin", |path, bytes| {
        // A temporary file beside it, renamed over it once written.
        let temporary = path.with_file_name(".renamed.bin.tmp");
        halves(&mut File::create(&temporary).unwrap(), bytes);
        fs::rename(&temporary, path).unwrap();
    }),
    ("copied.bin", |path, bytes| {
        // A copy that keeps the original's older time (`cp -p`).
        let mut file = File::create(path).unwrap();
        halves(&mut file, bytes);
        let in_1985 = SystemTime::UNIX_EPOCH + Duration::from_secs(499_162_500);
        file.set_modified(in_1985).unwrap();
    }),
];

#[test]
fn no_snapshot_holds_a_version_no_writer_finished() {
    let base = TempDir::new("live-writers");
    let root = base.path().join("site");
    for (name, _) in SAVES {
        write_file(&root.join(name), &version(0));
    }
    let source = live_source(&root);
    source.snapshot().unwrap();
    // The longest pause a writer really made, which may be longer than asked
    // on a machine under load: past the settle time the promise ends.
    let longest_pause = Mutex::new(Duration::ZERO);
    let writing = AtomicBool::new(true);
    let mut torn = Vec::new();
    thread::scope(|scope| {
        let writers: Vec<_> = SAVES
            .iter()
            .map(|&(name, save)| {
                let path = root.join(name);
                let longest_pause = &longest_pause;
                scope.spawn(move || {
                    for k in 1..=VERSIONS {
                        let began = Instant::now();
                        save(&path, &version(k));
                        let mut longest = longest_pause.lock().unwrap();
                        *longest = (*longest).max(began.elapsed());
                        drop(longest);
                        thread::sleep(Duration::from_millis(10));
                    }
                })
            })
            .collect();
        scope.spawn(|| {
            for writer in writers {
                writer.join().unwrap();
            }
            writing.store(false, Ordering::Relaxed);
        });
        while writing.load(Ordering::Relaxed) {
            let snapshot = source.snapshot().unwrap();
            for file in snapshot.dir().files() {
                if !is_a_version(file.contents()) {
                    torn.push((file.path().to_string(), file.contents().len()));
                }
            }
            thread::sleep(Duration::from_millis(2));
        }
    });
    let bound = if cfg!(any(target_os = "linux", target_os = "android")) {
        SETTLE_TIME_WRITER_OPEN
    } else {
        SETTLE_TIME
    };
    let longest_pause = *longest_pause.lock().unwrap();
    assert!(
        torn.is_empty() || longest_pause >= bound,
        "versions no writer finished, though every save took at most {longest_pause:?}: {torn:?}"
    );

    // Each writer's last version is served once it is done.
    let deadline = Instant::now() + Duration::from_secs(10);
    loop {
        let snapshot = source.snapshot().unwrap();
        let last = SAVES.iter().all(|(name, _)| {
            snapshot.dir().file(name).map(|file| file.contents()) == Some(&version(VERSIONS)[..])
        });
        if last {
            break;
        }
        assert!(
            Instant::now() < deadline,
            "the last versions were never served"
        );
        thread::sleep(Duration::from_millis(5));
    }
}
