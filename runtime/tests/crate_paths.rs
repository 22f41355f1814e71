//! The crate under another name: a renamed dependency
//! (`assets = { package = "trove", ... }`) and a wrapper crate that re-exports
//! the macros, used by a crate that does not depend on `trove` at all. Each
//! embeds a tree with `trove!`, `trove_filtered!` and both forms of `source!`
//! and serves it through the responder, built by cargo in one scratch
//! workspace; wrong calls through the wrapper get the messages, at the places,
//! that the same calls get through `trove` itself.
// These run cargo on a scratch workspace, as the rebuild tests do.
#![cfg(unix)]

mod support;

use std::env;
use std::fs;
use std::path::Path;
use std::process::{Command, Output};

use support::fixture::{write_file, TempDir};
use support::program::{errors_of, patches};

/// The program each crate runs, with `KRATE` for the name it reaches trove
/// by and `ROOT` for the tree's root.
const PROGRAM: &str = r#"
use KRATE::respond::Responder;

static SITE: KRATE::Dir<'static> = KRATE::trove!(ROOT);
static FILTERED: KRATE::Dir<'static> = KRATE::trove_filtered!(ROOT, exclude = ["app.js.map"]);
static SOURCE: KRATE::Source = KRATE::source!(ROOT);
static FILTERED_SOURCE: KRATE::Source = KRATE::source!(ROOT, include = ["index.html"]);

fn main() {
    let responder = Responder::new(&SITE);
    for target in ["/", "/app.js", "/.env"] {
        let answer = responder.respond("GET", target.as_bytes(), &());
        println!("{target} {} {:?}", answer.status(), String::from_utf8_lossy(answer.body()));
    }
    let paths = |dir: &KRATE::Dir| dir.walk().map(|entry| entry.path()).collect::<Vec<_>>().join(" ");
    println!("filtered: {}", paths(&FILTERED));
    println!("source: {}", paths(SOURCE.snapshot().unwrap().dir()));
    println!("filtered source: {}", paths(FILTERED_SOURCE.snapshot().unwrap().dir()));
}
"#;

const EXPECTED: &str = r#"/ 200 "<p>home</p>"
/app.js 200 "go()"
/.env 404 "Not Found"
filtered: .env app.js index.html
source: .env app.js app.js.map index.html
filtered source: index.html
"#;

/// Wrong calls, each beginning a line, with `KRATE` as in `PROGRAM`.
const MISUSE: &str = r#"
pub static NOT_A_LITERAL: KRATE::Dir<'static> =
    KRATE::trove!(1);
pub static EMPTY: KRATE::Dir<'static> =
    KRATE::trove!();
pub static BAD_PATTERN: KRATE::Dir<'static> =
    KRATE::trove_filtered!(ROOT, exclude = ["[a"]);
pub static BAD_SOURCE: KRATE::Source =
    KRATE::source!(ROOT, include = ["x"], include = ["y"]);

fn main() {}
"#;

/// The wrapper, `shelf` (named as long as `trove`, so that an error's column
/// is the same through either): what an adapter crate on top of trove holds.
const WRAPPER: &str = "pub use trove::{respond, source, trove, trove_filtered, Dir, Source};\n";

fn manifest(name: &str, dependency: &str) -> String {
    format!(
        "[package]\nname = \"{name}\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n\
         [dependencies]\n{dependency}\n"
    )
}

fn run(mut command: Command) -> Output {
    command
        .output()
        .unwrap_or_else(|e| panic!("cannot run {command:?}: {e}"))
}

/// The scratch workspace: `renamed` and `app` run the program, `misuse` and
/// `misuse-direct` hold the wrong calls through the wrapper and through
/// `trove`.
fn make_workspace(base: &Path, root: &str) {
    let runtime = format!("{:?}", env!("CARGO_MANIFEST_DIR"));
    let trove = format!("path = {runtime}, features = [\"respond\"]");
    let wrapper = "shelf = { path = \"../shelf\" }";
    let crates: [(&str, String, &str, &str); 5] = [
        (
            "renamed",
            format!("assets = {{ package = \"trove\", {trove} }}"),
            "assets",
            PROGRAM,
        ),
        ("shelf", format!("trove = {{ {trove} }}"), "", WRAPPER),
        ("app", wrapper.to_string(), "shelf", PROGRAM),
        ("misuse", wrapper.to_string(), "shelf", MISUSE),
        (
            "misuse-direct",
            format!("trove = {{ {trove} }}"),
            "trove",
            MISUSE,
        ),
    ];
    let members = crates
        .each_ref()
        .map(|(name, ..)| format!("{name:?}"))
        .join(", ");
    for (name, dependency, krate, source) in crates {
        let dir = base.join(name);
        write_file(
            &dir.join("Cargo.toml"),
            manifest(name, &dependency).as_bytes(),
        );
        let file = if name == "shelf" {
            "src/lib.rs"
        } else {
            "src/main.rs"
        };
        let text = source.replace("KRATE", krate).replace("ROOT", root);
        write_file(&dir.join(file), text.as_bytes());
    }
    let workspace = format!(
        "[workspace]\nmembers = [{members}]\nresolver = \"2\"\n\n{}",
        patches()
    );
    write_file(&base.join("Cargo.toml"), workspace.as_bytes());
}

fn cargo(base: &Path, args: &[&str]) -> Command {
    let mut command = Command::new(env::var_os("CARGO").unwrap_or("cargo".into()));
    command
        .args(args)
        .arg("--offline")
        .current_dir(base)
        .env("CARGO_TARGET_DIR", base.join("target"))
        .env_remove("RUSTFLAGS")
        .env_remove("CARGO_ENCODED_RUSTFLAGS");
    command
}

#[test]
fn a_renamed_and_a_re_exported_trove_embed_and_serve_and_fail_alike() {
    let base = TempDir::new("crate-paths");
    let site = base.path().join("site");
    write_file(&site.join("index.html"), b"<p>home</p>");
    write_file(&site.join("app.js"), b"go()");
    write_file(&site.join("app.js.map"), b"{}");
    write_file(&site.join(".env"), b"SECRET=1");
    let site_literal = format!("{:?}", site.to_str().expect("a UTF-8 temporary path"));
    make_workspace(base.path(), &site_literal);

    // Live, `source!` reads the same tree from disk, under the other name too.
    let runs: [&[&str]; 3] = [
        &["-p", "renamed"],
        &["-p", "renamed", "--features", "assets/live"],
        &["-p", "app"],
    ];
    for program in runs {
        let built = run(cargo(base.path(), &[&["run", "-q"], program].concat()));
        assert!(
            built.status.success(),
            "{program:?} failed:\n{}",
            String::from_utf8_lossy(&built.stderr)
        );
        assert_eq!(
            String::from_utf8_lossy(&built.stdout),
            EXPECTED,
            "{program:?}"
        );
    }

    let errors = |package: &str| {
        let checked = run(cargo(base.path(), &["check", "-p", package]));
        let diagnostics = String::from_utf8_lossy(&checked.stderr).into_owned();
        assert!(
            !checked.status.success(),
            "{package} compiled:\n{diagnostics}"
        );
        let places: Vec<(usize, usize)> = errors_of(&diagnostics)
            .iter()
            .map(|&(_, line, column)| (line, column))
            .collect();
        (errors_of(&diagnostics), places, diagnostics)
    };
    // Where each wrong call is reported: the two calls of `trove!` at the
    // call, the two pattern errors at the token at fault.
    let source = fs::read_to_string(base.path().join("misuse/src/main.rs")).unwrap();
    let lines: Vec<&str> = source.lines().collect();
    let expected = [
        (3, 5),
        (5, 5),
        (7, lines[6].find("\"[a\"").unwrap() + 1),
        (9, lines[8].rfind("include").unwrap() + 1),
    ];
    let (direct, places, said) = errors("misuse-direct");
    assert_eq!(places, expected, "through trove:\n{said}");
    let (through_shelf, places, said) = errors("misuse");
    assert_eq!(places, expected, "through the wrapper:\n{said}");
    assert_eq!(through_shelf, direct, "through the wrapper:\n{said}");
    fs::remove_dir_all(base.path().join("target")).ok();
}
