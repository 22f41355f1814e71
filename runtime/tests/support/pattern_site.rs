//! The site tree of the pattern tests, and what each list of patterns keeps
//! of it: the embedded tree (`patterns.rs`) and the live one (`live.rs`) are
//! held to the same table.

use std::path::Path;

use super::fixture::{make_dir, make_fifo, make_link, write_file};

/// A small site as a front-end build leaves it: pages, bundles with their
/// source maps, a `node_modules/` that no build could embed (a pipe, a link
/// back to its parent), an empty directory, a dotfile and names made of
/// pattern syntax.
pub fn make_site(root: &Path) {
    for file in [
        "index.html",
        "about.html",
        ".DS_Store",
        "js/app.js",
        "js/app.js.map",
        "css/site.css",
        "css/site.css.map",
        "docs/guide.md",
        "docs/img/logo.svg",
        "node_modules/pkg/index.js",
        "odd/*.txt",
        "odd/[1].txt",
        "odd/a.txt",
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
    (
        "exclude",
        r#"exclude = ["node_modules", "**/*.map"]"#,
        &[
            ".DS_Store",
            "about.html",
            "css",
            "css/site.css",
            "docs",
            "docs/guide.md",
            "docs/img",
            "docs/img/logo.svg",
            "empty",
            "index.html",
            "js",
            "js/app.js",
            "odd",
            "odd/*.txt",
            "odd/[1].txt",
            "odd/a.txt",
        ],
    ),
    // No include pattern can match below node_modules/, which is not read.
    (
        "include",
        r#"include = ["*.html"]"#,
        &["about.html", "index.html"],
    ),
    (
        "both",
        r#"include = ["**/*.{html,svg,md}"], exclude = ["**/node_modules", "docs/img"],"#,
        &["about.html", "docs", "docs/guide.md", "index.html"],
    ),
    (
        "directories_excluded_whole",
        r#"exclude = ["{node_modules,docs,odd,js,css}", ".*"]"#,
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
        r#"include = ["docs", "empty", "css/*.css"]"#,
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
