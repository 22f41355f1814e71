//! The files of `tests/fixtures/web` with the name, extension and content type
//! each must have: shared by `web_tree.rs` and the no_std checks of the
//! wasm32-unknown-unknown lane.

/// Path, name, extension, content type.
pub const WEB_FILES: &[(&str, &str, Option<&str>, &str)] = &[
    (".htaccess", ".htaccess", None, "application/octet-stream"),
    ("LICENSE", "LICENSE", None, "application/octet-stream"),
    (
        "archive.tar.gz",
        "archive.tar.gz",
        Some("gz"),
        "application/gzip",
    ),
    (
        "index.HTML",
        "index.HTML",
        Some("HTML"),
        "text/html; charset=utf-8",
    ),
    (
        "css/site.css",
        "site.css",
        Some("css"),
        "text/css; charset=utf-8",
    ),
    (
        "docs/été.md",
        "été.md",
        Some("md"),
        "text/markdown; charset=utf-8",
    ),
    (
        "docs/日本/notes.txt",
        "notes.txt",
        Some("txt"),
        "text/plain; charset=utf-8",
    ),
    ("img/logo.svg", "logo.svg", Some("svg"), "image/svg+xml"),
    ("img/icons/[x].png", "[x].png", Some("png"), "image/png"),
];
