//! Lookups, walks, names, patterns and content types of trees embedded by
//! `trove!` and built by hand, in a `no_std` module with no allocator. The
//! host calls `run`, which returns how many checks failed; `passed` says how
//! many held, and each failure is named through the imported `failed`.

#![no_std]

#[path = "../../../runtime/tests/support/web_files.rs"]
mod web_files;

use trove::{Dir, DirEntry, File};
use web_files::WEB_FILES;

static TREE: Dir = trove::trove!("$CARGO_MANIFEST_DIR/../../../runtime/tests/fixtures/tree");
static WEB: Dir = trove::trove!("$CARGO_MANIFEST_DIR/../../../runtime/tests/fixtures/web");

// More than 16 entries, so that lookups bisect instead of scanning.
static WIDE: Dir = Dir::new(
    "",
    &[
        DirEntry::File(File::new("a00", b"0")),
        DirEntry::File(File::new("a01", b"1")),
        DirEntry::File(File::new("a02", b"2")),
        DirEntry::File(File::new("a03", b"3")),
        DirEntry::File(File::new("a04", b"4")),
        DirEntry::File(File::new("a05", b"5")),
        DirEntry::File(File::new("a06", b"6")),
        DirEntry::File(File::new("a07", b"7")),
        DirEntry::File(File::new("a08", b"8")),
        DirEntry::File(File::new("a09", b"9")),
        DirEntry::File(File::new("a10", b"10")),
        DirEntry::File(File::new("a11", b"11")),
        DirEntry::File(File::new("a12", b"12")),
        DirEntry::File(File::new("a13", b"13")),
        DirEntry::File(File::new("a14", b"14")),
        DirEntry::File(File::new("a15", b"15")),
        DirEntry::Dir(Dir::new("a16", &[DirEntry::File(File::new("a16/z", b"z"))])),
        DirEntry::File(File::new("a17", b"17")),
    ],
);

#[link(wasm_import_module = "host")]
extern "C" {
    /// Tells the host that the check on `line` of this file failed.
    fn failed(line: u32);
}

static mut PASSED: u32 = 0;
static mut FAILED: u32 = 0;

fn check(holds: bool, line: u32) {
    // The module runs on one thread, one `run` at a time.
    unsafe {
        if holds {
            PASSED += 1;
        } else {
            FAILED += 1;
            failed(line);
        }
    }
}

macro_rules! check {
    ($holds:expr) => {
        check($holds, line!())
    };
}

/// Whether `paths` yields exactly `expected`, in order.
fn paths_are<'a>(mut paths: impl Iterator<Item = &'a str>, expected: &[&str]) -> bool {
    let mut expected = expected.iter();
    paths.all(|path| expected.next() == Some(&path)) && expected.next().is_none()
}

fn lookups() {
    let notes = TREE.file("sub/notes.md");
    check!(notes.and_then(File::text) == Some("# Notes\n"));
    check!(TREE.file("a.txt").map(File::contents) == Some(&b"alpha\n"[..]));
    check!(TREE.file("sub/b.bin").map(File::contents) == Some(&[0, 1, 2, 0xff][..]));
    check!(TREE.get("sub/missing.txt").is_none());
    check!(TREE.file("sub").is_none() && TREE.subdir("a.txt").is_none());
    let sub = TREE.subdir("sub");
    check!(sub.is_some_and(|sub| sub.contains("sub/b.bin") && !sub.contains("b.bin")));
    check!(TREE.get("/a.txt").is_none() && TREE.get("sub/").is_none());
    for (i, entry) in WIDE.entries().iter().enumerate() {
        check!(WIDE
            .get(entry.path())
            .is_some_and(|found| core::ptr::eq(found, entry)));
        check!(i != 16 || WIDE.file("a16/z").map(File::contents) == Some(&b"z"[..]));
    }
    check!(WIDE.get("a1").is_none() && WIDE.get("a18").is_none());
}

fn walks() {
    let order = ["a.txt", "sub", "sub/b.bin", "sub/notes.md"];
    check!(paths_are(TREE.walk().map(DirEntry::path), &order));
    check!(paths_are(TREE.files().map(File::path), &["a.txt"]));
    check!(paths_are(TREE.subdirs().map(Dir::path), &["sub"]));
    let css = WEB
        .subdir("css")
        .map(|css| css.files().rev().map(File::path));
    check!(css.is_some_and(|css| paths_are(css, &["css/site.css", "css/print.css"])));
    check!(WEB.walk().count() == 16);
}

fn names_and_types() {
    for &(path, name, extension, mime) in WEB_FILES {
        let file = WEB.file(path);
        check!(file
            .is_some_and(|f| (f.name(), f.extension(), f.mime_type()) == (name, extension, mime)));
    }
    check!(WEB.subdir("docs/日本").map(Dir::name) == Some("日本"));
}

fn patterns() {
    let css = WEB.glob("**/*.css");
    check!(css.is_ok_and(|found| paths_are(
        found.map(DirEntry::path),
        &["css/print.css", "css/site.css"]
    )));
    let icons = WEB.glob("img/icons/\\[x\\].png");
    check!(icons.is_ok_and(|found| paths_are(found.map(DirEntry::path), &["img/icons/[x].png"])));
    check!(WEB.glob("[a-").is_err() && WEB.glob("x\\").is_err());
}

#[no_mangle]
pub extern "C" fn run() -> u32 {
    lookups();
    walks();
    names_and_types();
    patterns();
    unsafe { FAILED }
}

#[no_mangle]
pub extern "C" fn passed() -> u32 {
    unsafe { PASSED }
}

#[panic_handler]
fn panic(_: &core::panic::PanicInfo<'_>) -> ! {
    core::arch::wasm32::unreachable()
}
