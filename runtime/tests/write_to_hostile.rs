//! `write_to` into a base directory that another process shares and works against:
//! links, hard links and fifos where entries go, entries swapped while the call runs,
//! and a filesystem that fills up.
#![cfg(all(feature = "std", unix))]

mod support;

use std::fs;
use std::io::ErrorKind;
use std::os::unix::fs::symlink;
use std::path::Path;
use std::process::Command;
use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};
use std::sync::{mpsc, Arc};
use std::thread;
use std::time::{Duration, Instant};

use support::fixture::TempDir;
use support::snapshot::on_disk;
use support::tree::{dir, file, root};
use trove::Dir;

/// `tree.write_to(base)`, failing the test if it does not return within ten seconds:
/// a call that opens a fifo would wait for a writer forever.
fn write_in_time(tree: Dir<'static>, base: &Path) -> std::io::Result<()> {
    let (done, result) = mpsc::channel();
    let base = base.to_path_buf();
    thread::spawn(move || done.send(tree.write_to(base)));
    result
        .recv_timeout(Duration::from_secs(10))
        .expect("write_to is still blocked after ten seconds")
}

fn make_fifo(path: &Path) {
    let status = Command::new("mkfifo").arg(path).status().unwrap();
    assert!(status.success(), "mkfifo {}", path.display());
}

/// A tree outside the base that writes through a link would change: a directory shaped
/// like the tree's `sub`, and a file.
fn make_sentinel(outside: &Path) {
    fs::create_dir_all(outside.join("dir/deep")).unwrap();
    fs::write(outside.join("dir/b.txt"), b"outside b").unwrap();
    fs::write(outside.join("dir/deep/x"), b"outside x").unwrap();
    fs::write(outside.join("file"), b"outside file").unwrap();
}

#[test]
fn what_stands_where_a_file_goes_is_replaced_not_written_through() {
    type Prepare = fn(&Path, &Path);
    let cases: [(&str, Prepare); 5] = [
        ("symbolic link to a file", |outside, at| {
            symlink(outside.join("file"), at).unwrap()
        }),
        ("symbolic link to a directory", |outside, at| {
            symlink(outside.join("dir"), at).unwrap()
        }),
        ("dangling symbolic link", |outside, at| {
            symlink(outside.join("new"), at).unwrap()
        }),
        ("hard link", |outside, at| {
            fs::hard_link(outside.join("file"), at).unwrap()
        }),
        ("fifo", |_, at| make_fifo(at)),
    ];
    let tree = root(vec![file("x", b"from the tree")]);
    for (label, prepare) in cases {
        let scratch = TempDir::new("replace");
        let (base, outside) = (scratch.path().join("base"), scratch.path().join("outside"));
        make_sentinel(&outside);
        fs::create_dir(&base).unwrap();
        prepare(&outside, &base.join("x"));
        let before = on_disk(&outside);
        write_in_time(tree, &base).unwrap_or_else(|error| panic!("{label}: {error}"));
        assert_eq!(on_disk(&outside), before, "{label}: outside changed");
        assert!(
            fs::symlink_metadata(base.join("x")).unwrap().is_file(),
            "{label}"
        );
        let written = support::snapshot::expect(&[("x", Some(b"from the tree"))]);
        assert_eq!(on_disk(&base), written, "{label}");
    }
}

#[test]
fn what_stands_where_a_directory_goes_is_refused_not_followed() {
    type Prepare = fn(&Path, &Path);
    let cases: [(&str, Prepare, Option<&str>); 4] = [
        (
            "symbolic link to a directory",
            |outside, at| symlink(outside.join("dir"), at).unwrap(),
            Some("symbolic link"),
        ),
        (
            "dangling symbolic link",
            |outside, at| symlink(outside.join("new"), at).unwrap(),
            Some("symbolic link"),
        ),
        ("fifo", |_, at| make_fifo(at), None),
        ("file", |_, at| fs::write(at, b"a file").unwrap(), None),
    ];
    let tree = root(vec![dir("sub", vec![file("sub/b.txt", b"from the tree")])]);
    for (label, prepare, says) in cases {
        let scratch = TempDir::new("refuse-dir");
        let (base, outside) = (scratch.path().join("base"), scratch.path().join("outside"));
        make_sentinel(&outside);
        fs::create_dir(&base).unwrap();
        prepare(&outside, &base.join("sub"));
        let (before, before_base) = (on_disk(&outside), on_disk(&base));
        let error = write_in_time(tree, &base).unwrap_err();
        assert_eq!(error.kind(), ErrorKind::NotADirectory, "{label}: {error}");
        let message = error.to_string();
        assert!(
            message.starts_with(&format!("{}:", base.join("sub").display())),
            "{message}"
        );
        assert!(
            message.contains(says.unwrap_or("other than a directory")),
            "{message}"
        );
        assert_eq!(on_disk(&outside), before, "{label}: outside changed");
        assert_eq!(on_disk(&base), before_base, "{label}: base changed");
    }
}

/// Swaps entries of `base` for links to `outside` (and a file's for a hard link to one
/// there) and back, as fast as it can, until `stop` is set, counting each swap in
/// `swaps`.
fn swap_entries(base: &Path, outside: &Path, stop: &AtomicBool, swaps: &AtomicUsize) {
    let swap_dir = |name: &str, to: &Path| {
        let (at, away) = (base.join(name), base.join(format!("{name}.away")));
        if fs::rename(&at, &away).is_ok() {
            if symlink(to, &at).is_ok() {
                swaps.fetch_add(1, Ordering::Relaxed);
                thread::yield_now();
                let _ = fs::remove_file(&at);
            }
            let _ = fs::rename(&away, &at);
        }
    };
    let swap_file = |name: &str, to: &Path, hard: bool| {
        let temp = base.join("swap.tmp");
        let _ = fs::remove_file(&temp);
        let made = match hard {
            true => fs::hard_link(to, &temp),
            false => symlink(to, &temp),
        };
        if made.is_ok() && fs::rename(&temp, base.join(name)).is_ok() {
            swaps.fetch_add(1, Ordering::Relaxed);
        }
    };
    while !stop.load(Ordering::Relaxed) {
        swap_dir("sub", &outside.join("dir"));
        swap_dir("sub/deep", &outside.join("dir/deep"));
        swap_file("b.txt", &outside.join("file"), false);
        swap_file("b.txt", &outside.join("file"), true);
        swap_file("sub/b.txt", &outside.join("dir/b.txt"), false);
        swap_file("sub/b.txt", &outside.join("dir/b.txt"), true);
    }
}

#[test]
fn entries_swapped_for_links_during_the_call_never_lead_outside() {
    // Enough of both that the calls meet the swaps in every state; counted, not
    // timed, so that a loaded machine only makes the test slower. The limit is
    // there so that a swapper that never runs fails the test instead of hanging it.
    const AT_LEAST: usize = 1000;
    const LIMIT: Duration = Duration::from_secs(120);
    let scratch = TempDir::new("race");
    let (base, outside) = (scratch.path().join("base"), scratch.path().join("outside"));
    make_sentinel(&outside);
    let before = on_disk(&outside);
    let tree = root(vec![
        file("b.txt", b"tree b"),
        dir(
            "sub",
            vec![
                file("sub/b.txt", b"tree sub/b"),
                dir("sub/deep", vec![file("sub/deep/x", b"tree x")]),
                file("sub/new.txt", b"tree new"),
            ],
        ),
    ]);
    tree.write_to(&base).unwrap();

    let stop = Arc::new(AtomicBool::new(false));
    let swaps = Arc::new(AtomicUsize::new(0));
    let swapper = {
        let (base, outside) = (base.clone(), outside.clone());
        let (stop, swaps) = (stop.clone(), swaps.clone());
        thread::spawn(move || swap_entries(&base, &outside, &stop, &swaps))
    };
    let (mut calls, mut succeeded) = (0, 0);
    let start = Instant::now();
    while (calls <= AT_LEAST || swaps.load(Ordering::Relaxed) <= AT_LEAST)
        && start.elapsed() < LIMIT
    {
        calls += 1;
        succeeded += usize::from(write_in_time(tree, &base).is_ok());
    }
    stop.store(true, Ordering::Relaxed);
    swapper.join().unwrap();
    let swaps = swaps.load(Ordering::Relaxed);

    assert_eq!(on_disk(&outside), before, "written outside the base");
    assert!(
        swaps > AT_LEAST && calls > AT_LEAST,
        "{swaps} swaps, {calls} calls"
    );
    // Once the swapping stops, the next call restores the copy.
    tree.write_to(&base).unwrap();
    let copy = on_disk(&base);
    assert_eq!(copy.get("sub/deep/x"), Some(&Some(b"tree x".to_vec())));
    assert_eq!(copy.get("b.txt"), Some(&Some(b"tree b".to_vec())));
    eprintln!("{calls} calls ({succeeded} succeeded) against {swaps} swaps");
}

/// Runs `check` in a new thread that has a mount namespace of its own with a tmpfs of
/// `size` mounted at `at`; the mount goes away with the thread. Returns why not when
/// the system does not allow that (it needs `CAP_SYS_ADMIN`).
#[cfg(target_os = "linux")]
fn on_small_tmpfs(at: &Path, size: &str, check: impl FnOnce() + Send) -> Result<(), String> {
    use std::ffi::{c_char, c_int, c_ulong, c_void, CString};
    use std::os::unix::ffi::OsStrExt;
    extern "C" {
        fn unshare(flags: c_int) -> c_int;
        fn mount(
            source: *const c_char,
            target: *const c_char,
            kind: *const c_char,
            flags: c_ulong,
            data: *const c_void,
        ) -> c_int;
    }
    const CLONE_NEWNS: c_int = 0x0002_0000;
    const MS_REC: c_ulong = 0x4000;
    const MS_PRIVATE: c_ulong = 0x4_0000;
    let at = CString::new(at.as_os_str().as_bytes()).unwrap();
    let options = CString::new(format!("size={size}")).unwrap();
    let failed = |what: &str| Err(format!("{what}: {}", std::io::Error::last_os_error()));
    thread::scope(|scope| {
        scope
            .spawn(|| {
                // SAFETY: plain system calls on NUL-terminated strings; the namespace
                // and the mount belong to this thread alone.
                unsafe {
                    if unshare(CLONE_NEWNS) != 0 {
                        return failed("unshare(CLONE_NEWNS)");
                    }
                    let root = c"/".as_ptr();
                    if mount(
                        c"none".as_ptr(),
                        root,
                        std::ptr::null(),
                        MS_REC | MS_PRIVATE,
                        std::ptr::null(),
                    ) != 0
                    {
                        return failed("making mounts private");
                    }
                    let tmpfs = c"tmpfs".as_ptr();
                    if mount(tmpfs, at.as_ptr(), tmpfs, 0, options.as_ptr().cast()) != 0 {
                        return failed("mounting a tmpfs");
                    }
                }
                check();
                Ok(())
            })
            .join()
            .unwrap_or_else(|panic| std::panic::resume_unwind(panic))
    })
}

#[cfg(target_os = "linux")]
#[test]
fn a_full_filesystem_leaves_no_partial_file() {
    let scratch = TempDir::new("full");
    let big = vec![7u8; 1 << 20];
    let tree = root(vec![
        file("big.dat", &big),
        file("new.dat", &big),
        file("small.txt", b"small"),
    ]);
    let ran = on_small_tmpfs(scratch.path(), "256k", || {
        let base = scratch.path().join("base");
        fs::create_dir(&base).unwrap();
        fs::write(base.join("big.dat"), b"old contents").unwrap();
        let before = on_disk(&base);
        let error = tree.write_to(&base).unwrap_err();
        assert_eq!(error.kind(), ErrorKind::StorageFull, "{error}");
        assert!(error.to_string().contains("big.dat"), "{error}");
        assert_eq!(
            on_disk(&base),
            before,
            "a partial or temporary file is left"
        );

        // With room for the old file gone, a file that did not exist stays missing.
        fs::remove_file(base.join("big.dat")).unwrap();
        let error = root(vec![file("new.dat", &big)])
            .write_to(&base)
            .unwrap_err();
        assert_eq!(error.kind(), ErrorKind::StorageFull, "{error}");
        assert_eq!(on_disk(&base), Default::default());
    });
    if let Err(why) = ran {
        support::report_skip("a_full_filesystem_leaves_no_partial_file", &why);
    }
}
