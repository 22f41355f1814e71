//! Rebuilds through cargo: does a change to what the macro read make the
//! next `cargo build` run it again, and does nothing else? Each check builds
//! a scratch crate in a temporary directory, offline, against this
//! repository's runtime, changes its tree or its environment, builds again
//! and runs the program, which prints every file it embedded.
//!
//! On a nightly toolchain the macro reports its inputs to the compiler by
//! itself; on stable the crate's build script does, with the lines the
//! manual gives. The nightly checks run where `rustup run nightly` works,
//! and are reported as skipped where it does not.
// These run the host's compiler on fixtures with links, pipes and raw names.
#![cfg(unix)]

mod support;

use std::env;
use std::ffi::OsStr;
use std::fs;
use std::io::Write;
use std::os::unix::ffi::OsStrExt;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};

use support::fixture::TempDir;

/// The scratch crate's package name; cargo prints it as each build goes.
const CRATE: &str = "trove-rebuild-scratch";
/// The variable whose value the scratch crate's template begins with.
const ROOT_VARIABLE: &str = "TROVE_REBUILD_ROOT";

const MAIN: &str = r#"
static TREE: trove::Dir<'static> = trove::trove!("$TROVE_REBUILD_ROOT/assets");

fn main() {
    for entry in TREE.walk() {
        if let Some(file) = entry.as_file() {
            println!("{} {}", file.path(), String::from_utf8_lossy(file.contents()));
        }
    }
}
"#;

/// The stable recipe: the tree's root and the template's variable.
const BUILD_SCRIPT: &str = r#"
fn main() {
    let root = std::env::var("TROVE_REBUILD_ROOT").unwrap();
    println!("cargo:rerun-if-changed={root}/assets");
    println!("cargo:rerun-if-env-changed=TROVE_REBUILD_ROOT");
}
"#;

fn write(path: &Path, contents: &[u8]) {
    fs::create_dir_all(path.parent().unwrap()).unwrap();
    fs::write(path, contents).unwrap_or_else(|e| panic!("write {}: {e}", path.display()));
}

/// Whether `rustup run nightly` fails here, in which case `test` is
/// reported as skipped.
fn skipped_without_nightly(test: &str) -> bool {
    let missing = !Toolchain::nightly_installed();
    if missing {
        support::report_skip(test, "no nightly toolchain (`rustup run nightly` fails)");
    }
    missing
}

/// A toolchain to build with: how to start its cargo.
enum Toolchain {
    /// The cargo that runs these tests.
    Current,
    /// `rustup run nightly cargo`.
    Nightly,
}

impl Toolchain {
    fn cargo(&self) -> Command {
        match self {
            Toolchain::Current => Command::new(env::var_os("CARGO").unwrap_or("cargo".into())),
            Toolchain::Nightly => rustup_nightly(&["cargo"]),
        }
    }

    fn nightly_installed() -> bool {
        rustup_nightly(&["rustc", "--version"])
            .output()
            .is_ok_and(|output| output.status.success())
    }
}

/// The scratch crate, its tree (`assets` below the directory that the
/// variable names) and its own target directory.
struct Project {
    scratch: TempDir,
    toolchain: Toolchain,
    root: PathBuf,
    rustflags: Option<String>,
}

impl Project {
    fn new(label: &str, toolchain: Toolchain, with_build_script: bool) -> Project {
        let scratch = TempDir::new(&format!("rebuild-{label}"));
        let runtime = Path::new(env!("CARGO_MANIFEST_DIR"));
        let crate_dir = scratch.path().join("crate");
        // The patches matter when this crate comes from its package, whose
        // dependencies name a registry.
        let manifest = format!(
            "[package]\nname = \"{CRATE}\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n\
             [dependencies]\ntrove = {{ path = {:?} }}\n\n{}\n[workspace]\n",
            runtime.display().to_string(),
            support::program::patches()
        );
        write(&crate_dir.join("Cargo.toml"), manifest.as_bytes());
        write(&crate_dir.join("src/main.rs"), MAIN.as_bytes());
        if with_build_script {
            write(&crate_dir.join("build.rs"), BUILD_SCRIPT.as_bytes());
        }
        let root = scratch.path().join("first");
        Project {
            scratch,
            toolchain,
            root,
            rustflags: None,
        }
    }

    fn crate_dir(&self) -> PathBuf {
        self.scratch.path().join("crate")
    }

    fn assets(&self) -> PathBuf {
        self.root.join("assets")
    }

    fn command(&self, subcommand: &str) -> Command {
        let mut command = self.toolchain.cargo();
        command
            .arg(subcommand)
            .args(["--offline", "-v"])
            .current_dir(self.crate_dir())
            .env("CARGO_TARGET_DIR", self.scratch.path().join("target"))
            .env(ROOT_VARIABLE, &self.root)
            .env_remove("RUSTFLAGS")
            .env_remove("CARGO_ENCODED_RUSTFLAGS");
        if let Some(flags) = &self.rustflags {
            command.env("RUSTFLAGS", flags);
        }
        command
    }

    /// Builds the crate and tells whether cargo compiled it again, as
    /// opposed to finding it fresh.
    fn build(&self) -> bool {
        let output = run(self.command("build"));
        let log = String::from_utf8_lossy(&output.stderr);
        let compiled = log.lines().any(|line| {
            line.trim_start()
                .starts_with(&format!("Compiling {CRATE} "))
        });
        let fresh = log
            .lines()
            .any(|line| line.trim_start().starts_with(&format!("Fresh {CRATE} ")));
        assert!(compiled != fresh, "cannot tell what cargo did:\n{log}");
        compiled
    }

    /// What the built program prints: one line per embedded file.
    fn run_program(&self) -> String {
        let executable = self.scratch.path().join("target/debug").join(CRATE);
        let output = run(Command::new(executable));
        String::from_utf8(output.stdout).unwrap()
    }

    /// Whether the macro crate, as last built, reports its inputs: what
    /// the newest run of its build script decided.
    fn macro_tracks(&self) -> bool {
        let builds = self.scratch.path().join("target/debug/build");
        let newest = fs::read_dir(&builds)
            .unwrap()
            .map(|entry| entry.unwrap().path().join("output"))
            .filter(|output| {
                let name = output.parent().unwrap().file_name().unwrap();
                name.to_string_lossy().starts_with("trove-macros-") && output.exists()
            })
            .max_by_key(|output| fs::metadata(output).unwrap().modified().unwrap())
            .expect("the macro crate's build script ran");
        fs::read_to_string(newest)
            .unwrap()
            .lines()
            .any(|line| line == "cargo:rustc-cfg=trove_tracking")
    }

    /// Where a nightly runs these tests, builds again with no features
    /// allowed: the build script's tracking check then fails, so what the
    /// checks after this see is the stable toolchain's behaviour.
    fn build_without_tracking(&mut self) {
        if self.macro_tracks() {
            self.rustflags = Some("-Zallow-features=".to_string());
            assert!(self.build(), "the build without tracking");
            assert!(!self.macro_tracks());
        }
    }

    /// Builds, and checks both that the crate was compiled again and what
    /// the program now holds.
    fn rebuilds_to(&self, step: &str, listing: &str) {
        assert!(
            self.build(),
            "{step}: cargo did not compile the crate again"
        );
        assert_eq!(self.run_program(), listing, "{step}");
    }

    /// The last steps of every sequence: the template's variable names
    /// another tree, which rebuilds; then a build with nothing changed
    /// leaves the crate fresh.
    fn ends_with_a_new_root_then_stays_fresh(&mut self) {
        let second = self.scratch.path().join("second");
        write(&second.join("assets/other.txt"), b"o");
        self.root = second;
        self.rebuilds_to("the template's variable changed", "other.txt o\n");
        assert!(!self.build(), "a build with nothing changed compiled again");
    }
}

fn run(mut command: Command) -> Output {
    let output = command
        .output()
        .unwrap_or_else(|e| panic!("cannot run {command:?}: {e}"));
    assert!(
        output.status.success(),
        "{command:?} failed:\n{}{}",
        String::from_utf8_lossy(&output.stdout),
        String::from_utf8_lossy(&output.stderr)
    );
    output
}

fn non_utf8(name: &[u8]) -> &OsStr {
    OsStr::from_bytes(name)
}

#[test]
fn nightly_rebuilds_when_what_the_macro_read_changes() {
    if skipped_without_nightly("nightly_rebuilds_when_what_the_macro_read_changes") {
        return;
    }
    let mut project = Project::new("nightly", Toolchain::Nightly, false);
    let assets = project.assets();
    write(&assets.join("a.txt"), b"a");
    write(&assets.join("one/two/three/b.txt"), b"b");
    // Not UTF-8, so embedded inline, and a path the compiler's tracking
    // cannot take: it must be left out, not fail the build.
    write(&assets.join(non_utf8(b"raw\xff")), b"r");
    // A directory outside the tree, reached through a link.
    let outside = project.scratch.path().join("outside");
    write(&outside.join("deep/o.txt"), b"o");
    std::os::unix::fs::symlink(&outside, assets.join("ext")).unwrap();
    let mut listing = Listing(vec![
        "a.txt a",
        "ext/deep/o.txt o",
        "one/two/three/b.txt b",
        "raw\u{fffd} r",
    ]);
    assert!(project.build(), "first build");
    assert_eq!(project.run_program(), listing.text());
    assert!(
        !project.build(),
        "a build with nothing changed compiled again"
    );

    write(&assets.join("one/two/three/deep.txt"), b"new");
    listing.add("one/two/three/deep.txt new");
    project.rebuilds_to("a file added deep in the tree", &listing.text());

    fs::remove_file(assets.join("one/two/three/b.txt")).unwrap();
    listing.remove("one/two/three/b.txt b");
    project.rebuilds_to("a file removed deep in the tree", &listing.text());

    write(&outside.join("deep/p.txt"), b"p");
    listing.add("ext/deep/p.txt p");
    project.rebuilds_to("a file added below the link", &listing.text());

    fs::rename(assets.join("one/two"), assets.join("one/renamed")).unwrap();
    listing.remove("one/two/three/deep.txt new");
    listing.add("one/renamed/three/deep.txt new");
    project.rebuilds_to("a directory renamed", &listing.text());

    // Its path cannot be given to the compiler, but the scan of the
    // directory above it, which cargo makes, sees the edit.
    write(&assets.join(non_utf8(b"raw\xff")), b"changed");
    listing.remove("raw\u{fffd} r");
    listing.add("raw\u{fffd} changed");
    project.rebuilds_to("an inline file edited", &listing.text());

    // Embedded through `include_bytes!`, which the compiler always tracked.
    write(&assets.join("a.txt"), b"edited");
    listing.remove("a.txt a");
    listing.add("a.txt edited");
    project.rebuilds_to("an embedded file edited", &listing.text());

    project.ends_with_a_new_root_then_stays_fresh();
}

/// The lines the program prints, kept in its order: by path.
struct Listing(Vec<&'static str>);

impl Listing {
    fn add(&mut self, line: &'static str) {
        self.0.push(line);
        self.0.sort_unstable();
    }

    fn remove(&mut self, line: &'static str) {
        self.0.retain(|kept| *kept != line);
    }

    fn text(&self) -> String {
        self.0.iter().map(|line| format!("{line}\n")).collect()
    }
}

/// The expression does not depend on tracking: the crate expanded with it
/// and without it (a nightly that allows no features fails the build
/// script's tracking check) is the same text.
#[test]
fn nightly_expansion_is_the_same_without_tracking() {
    if skipped_without_nightly("nightly_expansion_is_the_same_without_tracking") {
        return;
    }
    let mut project = Project::new("expanded", Toolchain::Nightly, false);
    write(&project.assets().join("a.txt"), b"a");
    write(&project.assets().join(non_utf8(b"sub/raw\xfe")), b"inline");
    let expanded = |project: &Project| {
        let mut command = project.command("rustc");
        command.args(["--bin", CRATE, "--", "-Zunpretty=expanded"]);
        String::from_utf8(run(command).stdout).unwrap()
    };
    let tracked = expanded(&project);
    assert!(
        project.macro_tracks(),
        "the first expansion ran without tracking"
    );
    project.rustflags = Some("-Zallow-features=".to_string());
    let untracked = expanded(&project);
    assert!(
        !project.macro_tracks(),
        "the second expansion ran with tracking"
    );
    assert!(tracked.contains("sub/raw"), "{tracked}");
    assert_eq!(tracked, untracked);
}

#[test]
fn build_script_recipe_rebuilds_on_any_toolchain() {
    let mut project = Project::new("recipe", Toolchain::Current, true);
    let assets = project.assets();
    write(&assets.join("a.txt"), b"a");
    write(&assets.join(non_utf8(b"raw\xff")), b"r");
    assert!(project.build(), "first build");
    project.build_without_tracking();
    assert_eq!(project.run_program(), "a.txt a\nraw\u{fffd} r\n");
    assert!(
        !project.build(),
        "a build with nothing changed compiled again"
    );

    write(&assets.join("sub/new.txt"), b"new");
    project.rebuilds_to("a file added", "a.txt a\nraw\u{fffd} r\nsub/new.txt new\n");

    // Copied inline: only the recipe's scan of the tree sees this edit.
    write(&assets.join(non_utf8(b"raw\xff")), b"changed");
    project.rebuilds_to(
        "an inline file edited",
        "a.txt a\nraw\u{fffd} changed\nsub/new.txt new\n",
    );

    write(&assets.join("sub/deeper/x.txt"), b"x");
    write(&assets.join("sub/deeper/y.txt"), b"y");
    project.rebuilds_to(
        "files added deeper",
        "a.txt a\nraw\u{fffd} changed\nsub/deeper/x.txt x\nsub/deeper/y.txt y\nsub/new.txt new\n",
    );
    // Only the directory's own time changes when an entry leaves it.
    fs::remove_file(assets.join("sub/deeper/x.txt")).unwrap();
    project.rebuilds_to(
        "a file removed deep in the tree",
        "a.txt a\nraw\u{fffd} changed\nsub/deeper/y.txt y\nsub/new.txt new\n",
    );
    fs::rename(assets.join("sub/deeper"), assets.join("sub/moved")).unwrap();
    project.rebuilds_to(
        "a directory renamed deep in the tree",
        "a.txt a\nraw\u{fffd} changed\nsub/moved/y.txt y\nsub/new.txt new\n",
    );

    project.ends_with_a_new_root_then_stays_fresh();
}

/// Without the recipe and without the nightly's tracking, cargo still sees an
/// embedded file go away, since the compiler read it through `include_bytes!`
/// and so named it in the crate's dep-info; a file added it cannot see.
#[test]
fn without_the_recipe_a_file_removed_or_renamed_still_rebuilds() {
    let mut project = Project::new("no-recipe", Toolchain::Current, false);
    let assets = project.assets();
    write(&assets.join("a.txt"), b"a");
    write(&assets.join("sub/b.txt"), b"b");
    assert!(project.build(), "first build");
    project.build_without_tracking();
    fs::rename(assets.join("sub"), assets.join("moved")).unwrap();
    project.rebuilds_to(
        "a directory holding a file renamed",
        "a.txt a\nmoved/b.txt b\n",
    );
    fs::remove_file(assets.join("a.txt")).unwrap();
    project.rebuilds_to("a file removed", "moved/b.txt b\n");
    write(&assets.join("c.txt"), b"c");
    assert!(
        !project.build(),
        "a file added rebuilt without the recipe: the manual's table says it does not"
    );
}

/// The proc-macro server that rust-analyzer runs, from the nightly's
/// sysroot: the same library loads there, where no compiler session takes
/// the tracked inputs. Its protocol is internal to rust-analyzer, so only
/// the versions whose format this test writes are tried.
#[test]
fn nightly_macro_expands_in_the_ide_proc_macro_server() {
    if skipped_without_nightly("nightly_macro_expands_in_the_ide_proc_macro_server") {
        return;
    }
    let sysroot = run(rustup_nightly(&["rustc", "--print", "sysroot"])).stdout;
    let server = PathBuf::from(String::from_utf8(sysroot).unwrap().trim())
        .join("libexec/rust-analyzer-proc-macro-srv");
    if !server.exists() {
        support::report_skip(
            "nightly_macro_expands_in_the_ide_proc_macro_server",
            &format!(
                "the nightly has no IDE server ({} is absent)",
                server.display()
            ),
        );
        return;
    }
    let project = Project::new("ide", Toolchain::Nightly, false);
    write(&project.assets().join("a.txt"), b"a");
    write(&project.assets().join(non_utf8(b"raw\xff")), b"r");
    project.build();
    assert!(
        project.macro_tracks(),
        "the macro was built without tracking"
    );
    let library = fs::read_dir(project.scratch.path().join("target/debug/deps"))
        .unwrap()
        .map(|entry| entry.unwrap().path())
        .find(|path| {
            let name = path.file_name().unwrap().to_string_lossy();
            name.starts_with("libtrove_macros-") && name.ends_with(".so")
        })
        .expect("the macro's library");

    // One string literal, `"$TROVE_REBUILD_ROOT/assets"`, in the server's
    // flat form: the invisible root group and its one child.
    let expand = format!(
        concat!(
            r#"{{"ExpandMacro":{{"lib":{},"env":[["{}",{}]],"current_dir":null,"#,
            r#""macro_body":{{"subtree":[0,0,0,0,1],"literal":[0,0,5,4294967295],"#,
            r#""punct":[],"ident":[],"token_tree":[1],"text":["$TROVE_REBUILD_ROOT/assets"]}},"#,
            r#""macro_name":"trove","attributes":null,"#,
            r#""has_global_spans":{{"def_site":0,"call_site":0,"mixed_site":0}}}}}}"#
        ),
        json_string(&library),
        ROOT_VARIABLE,
        json_string(&project.root),
    );
    let mut child = Command::new(&server)
        .env("RUST_ANALYZER_INTERNALS_DO_NOT_USE", "1")
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .unwrap();
    let requests = format!("{{\"ApiVersionCheck\":{{}}}}\n{expand}\n");
    child
        .stdin
        .take()
        .unwrap()
        .write_all(requests.as_bytes())
        .unwrap();
    let output = child.wait_with_output().unwrap();
    let replies = String::from_utf8_lossy(&output.stdout);
    let mut lines = replies.lines();
    let version = lines.next().unwrap_or_default();
    if !["{\"ApiVersionCheck\":5}", "{\"ApiVersionCheck\":6}"].contains(&version) {
        support::report_skip(
            "nightly_macro_expands_in_the_ide_proc_macro_server",
            &format!("the IDE server speaks {version:?}, a version this test does not write"),
        );
        return;
    }
    let reply = lines.next().unwrap_or_default();
    assert!(
        reply.starts_with("{\"ExpandMacro\":{\"Ok\":") && reply.contains("\"a.txt\""),
        "the IDE server did not expand the call: {reply}\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
}

fn rustup_nightly(args: &[&str]) -> Command {
    let mut command = Command::new("rustup");
    command.args(["run", "nightly"]).args(args);
    command
}

/// `path` as a JSON string; the scratch paths hold no character that JSON
/// would need escaped, and a test that made one would fail here.
fn json_string(path: &Path) -> String {
    let text = path.to_str().unwrap();
    assert!(!text.contains(['"', '\\']) && !text.contains(char::is_control));
    format!("\"{text}\"")
}
