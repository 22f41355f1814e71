//! Names, extensions, content types and glob patterns on a tree embedded with
//! `trove!`: a dotfile, a name without an extension, upper-case and double extensions,
//! non-ASCII names and a file whose name is pattern syntax.

#[path = "support/web_files.rs"]
mod web_files;

use trove::{Dir, DirEntry};
use web_files::WEB_FILES;

static WEB: Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/web");

#[test]
fn files_know_their_name_extension_and_type() {
    for &(path, name, extension, mime) in WEB_FILES {
        let entry = WEB
            .get(path)
            .unwrap_or_else(|| panic!("{path} is embedded"));
        assert!(entry.is_file() && !entry.is_dir(), "{path}");
        assert_eq!(entry.name(), name, "{path}");
        let file = entry.as_file().unwrap();
        assert_eq!(
            (file.name(), file.extension(), file.mime_type()),
            (name, extension, mime)
        );
    }
}

#[test]
fn directories_know_their_name() {
    assert_eq!(WEB.name(), "");
    for (path, name) in [
        ("css", "css"),
        ("docs/日本", "日本"),
        ("img/icons", "icons"),
    ] {
        let entry = WEB.get(path).unwrap();
        assert!(entry.is_dir() && !entry.is_file(), "{path}");
        assert_eq!(entry.name(), name);
        assert_eq!(WEB.subdir(path).map(Dir::name), Some(name));
    }
}

fn globbed<'a>(dir: &Dir<'a>, pattern: &str) -> Vec<&'a str> {
    dir.glob(pattern).unwrap().map(DirEntry::path).collect()
}

#[test]
fn glob_finds_matches_in_walk_order() {
    let cases: &[(&str, &[&str])] = &[
        (
            "*",
            &[
                ".htaccess",
                "LICENSE",
                "archive.tar.gz",
                "css",
                "docs",
                "img",
                "index.HTML",
            ],
        ),
        ("**/*.css", &["css/print.css", "css/site.css"]),
        (
            "docs/**",
            &["docs", "docs/été.md", "docs/日本", "docs/日本/notes.txt"],
        ),
        ("img/**/*.png", &["img/icons/[x].png", "img/icons/a.png"]),
        ("**/icons/*", &["img/icons/[x].png", "img/icons/a.png"]),
        (
            "**/*ss",
            &[".htaccess", "css", "css/print.css", "css/site.css"],
        ),
        ("docs/?t?.md", &["docs/été.md"]),
        ("docs/??/*", &["docs/日本/notes.txt"]),
        ("*.[hH][tT][mM][lL]", &["index.HTML"]),
        ("[!.a-z]*", &["LICENSE"]),
        ("*.tar.*", &["archive.tar.gz"]),
        // A name made of pattern syntax, escaped two ways; unescaped, `[x]` is a class.
        ("img/icons/\\[x\\].png", &["img/icons/[x].png"]),
        ("img/icons/[[]x].png", &["img/icons/[x].png"]),
        ("img/icons/[x].png", &[]),
        ("**/*.woff2", &[]),
        ("CSS/*", &[]),
    ];
    for &(pattern, expected) in cases {
        assert_eq!(globbed(&WEB, pattern), expected, "{pattern:?}");
    }
    let everything: Vec<&str> = WEB.walk().map(DirEntry::path).collect();
    assert_eq!(globbed(&WEB, "**"), everything);
}

#[test]
fn glob_from_a_subdirectory_takes_paths_from_the_root() {
    let img = WEB.subdir("img").unwrap();
    assert_eq!(globbed(img, "img/*.svg"), ["img/logo.svg"]);
    assert_eq!(
        globbed(img, "**/*.png"),
        ["img/icons/[x].png", "img/icons/a.png"]
    );
    assert!(globbed(img, "*.svg").is_empty());
    assert!(globbed(img, "css/*").is_empty(), "only entries below img");
}

#[test]
fn a_malformed_pattern_is_an_error_not_a_panic() {
    for (pattern, position) in [
        ("img/[", 4),
        ("img/icons/[a-", 10),
        ("docs\\", 4),
        ("[z-a]*", 1),
    ] {
        let error = WEB.glob(pattern).unwrap_err();
        assert_eq!(error.position(), position, "{pattern:?}");
        assert!(
            error.to_string().contains(&format!("byte {position} ")),
            "{error}"
        );
    }
}
