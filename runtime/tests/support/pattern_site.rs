//! The site tree of the pattern tests, and what each list of patterns keeps
//! of it: the embedded tree (`patterns.rs`) and the live one (`live.rs`) are
//! held to the same table.

use std::path::Path;

use super::fixture::{make_dir, make_fifo, make_link, write_file};

/// A small site as a front-end build leaves it: pages, bundles with their
/// source maps, vendored code at the root and deeper (and a file named
/// `vendor`), a `node_modules/` that no build could embed (a pipe, a link
/// back to its parent), an empty directory, a dotfile and names made of
/// pattern syntax.
pub fn make_site(root: &Path) {
    for file in [
        "index.html",
        "about.html",
        ".DS_Store",
        "js/app.js",
        "js/app.js.map",
        "js/vendor/lib.js",
        "css/site.css",
        "css/site.css.map",
        "css/vendor",
        "docs/guide.md",
        "docs/img/logo.svg",
        "node_modules/pkg/index.js",
        "odd/*.txt",
        "odd/[1].txt",
        "odd/a.txt",
        "vendor/lib.js",
    ] {
        write_file(&root.join(file), file.as_bytes());
    }
    make_dir(&root.join("empty"));
    make_fifo(&root.join("node_modules/pkg/fifo"));
    make_link("..", &root.join("node_modules/pkg/up"));
}

/// Each call's name, its patterns after the path, and every path that its
/// tree holds, in walk order.
pub const CASES: &[(&str, &str, &[&str])] = &[
    // A name without a "/" is matched at any depth: every map goes.
    (
        "exclude",
        r#"exclude = ["node_modules", "*.map"]"#,
        &[
            ".DS_Store",
            "about.html",
            "css",
            "css/site.css",
            "css/vendor",
            "docs",
            "docs/guide.md",
            "docs/img",
            "docs/img/logo.svg",
            "empty",
            "index.html",
            "js",
            "js/app.js",
            "js/vendor",
            "js/vendor/lib.js",
            "odd",
            "odd/*.txt",
            "odd/[1].txt",
            "odd/a.txt",
            "vendor",
            "vendor/lib.js",
        ],
    ),
    // A trailing "/" is for directories alone, at any depth: the file
    // `css/vendor` stays.
    (
        "directories_by_name",
        r#"exclude = ["node_modules/", "vendor/"]"#,
        &[
            ".DS_Store",
            "about.html",
            "css",
            "css/site.css",
            "css/site.css.map",
            "css/vendor",
            "docs",
            "docs/guide.md",
            "docs/img",
            "docs/img/logo.svg",
            "empty",
            "index.html",
            "js",
            "js/app.js",
            "js/app.js.map",
            "odd",
            "odd/*.txt",
            "odd/[1].txt",
            "odd/a.txt",
        ],
    ),
    // A leading "/" anchors at the root; a trailing `/**` is what a
    // directory holds, not the directory.
    (
        "anchored",
        r#"exclude = ["/vendor", "/node_modules", "docs/**"]"#,
        &[
            ".DS_Store",
            "about.html",
            "css",
            "css/site.css",
            "css/site.css.map",
            "css/vendor",
            "docs",
            "empty",
            "index.html",
            "js",
            "js/app.js",
            "js/app.js.map",
            "js/vendor",
            "js/vendor/lib.js",
            "odd",
            "odd/*.txt",
            "odd/[1].txt",
            "odd/a.txt",
        ],
    ),
    // No include pattern can match below node_modules/, which is not read.
    (
        "include",
        r#"include = ["/*.html"]"#,
        &["about.html", "index.html"],
    ),
    // Include patterns read names and directories alike, with the
    // directories that lead to what they keep.
    (
        "include_by_name",
        r#"include = ["*.map", "vendor/"], exclude = ["node_modules"]"#,
        &[
            "css",
            "css/site.css.map",
            "js",
            "js/app.js.map",
            "js/vendor",
            "js/vendor/lib.js",
            "vendor",
            "vendor/lib.js",
        ],
    ),
    (
        "both",
        r#"include = ["*.{html,svg,md}"], exclude = ["node_modules", "docs/img"],"#,
        &["about.html", "docs", "docs/guide.md", "index.html"],
    ),
    (
        "directories_excluded_whole",
        r#"exclude = ["{node_modules,docs,odd,js,css,vendor}", ".*"]"#,
        &["about.html", "empty", "index.html"],
    ),
    // The pipe and the cycle themselves left out: the rest of node_modules/ stays.
    (
        "excluded_cycle_and_pipe",
        r#"exclude = ["node_modules/*/{up,fifo}"], include = ["node_modules/**"]"#,
        &[
            "node_modules",
            "node_modules/pkg",
            "node_modules/pkg/index.js",
        ],
    ),
    // An included directory brings everything below it; one that holds no
    // file does not stay.
    (
        "included_directories",
        r#"include = ["/docs", "/empty/", "css/*.css"]"#,
        &[
            "css",
            "css/site.css",
            "docs",
            "docs/guide.md",
            "docs/img",
            "docs/img/logo.svg",
        ],
    ),
    // The literals' escapes are decoded: `\\*` is the pattern `\*`, a star.
    (
        "escapes",
        r#"include = ["odd/**"], exclude = ["odd/\\*.txt", "odd/\\[1\\].txt"]"#,
        &["odd", "odd/a.txt"],
    ),
    (
        "classes_take_pattern_syntax",
        r#"include = ["odd/[*[]*"]"#,
        &["odd", "odd/*.txt", "odd/[1].txt"],
    ),
];
