//! The build script as users meet it, through real cargo builds of a small
//! workspace that uses the macro crate: the compiler is taken host first,
//! a compiler that cannot be run stops the build with one message, and the
//! library is one compile, on the job cargo gave the script, taking no
//! jobserver token beside cargo's other jobs.

use std::env;
use std::fs;
use std::io::{Read, Write};
use std::os::unix::fs::PermissionsExt;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

const ROOT: &str = env!("CARGO_MANIFEST_DIR");
const SCRATCH: &str = concat!(env!("CARGO_TARGET_TMPDIR"), "/build-script");

/// The build script of `holder`: it waits for the C++ compiler of the
/// macro's build, then keeps its job slot for three seconds, counted in
/// `running/` like a compiler.
const HOLDER_BUILD: &str = r#"
use std::{fs, path::Path, thread, time::Duration};
fn main() {
    let running = Path::new(env!("CARGO_MANIFEST_DIR")).join("../count/running");
    for _ in 0..1200 {
        if fs::read_dir(&running).map_or(false, |d| d.count() > 0) {
            break;
        }
        thread::sleep(Duration::from_millis(50));
    }
    fs::write(running.join("holder"), "").unwrap();
    thread::sleep(Duration::from_secs(3));
    fs::remove_file(running.join("holder")).unwrap();
}
"#;

/// A compiler wrapper that puts itself in `running/` while it runs and
/// appends to `seen` what it found there on starting.
const WRAPPER: &str = r#"#!/bin/sh
count=COUNT
: > "$count/running/c++.$$"
echo $(ls "$count/running") >> "$count/seen"
REAL "$@"
status=$?
rm -f "$count/running/c++.$$"
exit $status
"#;

/// A fresh workspace under `name`: `user` depends on the macro crate, and
/// with `holder`, a crate of that name is the other job.
fn make_workspace(name: &str, holder: bool) -> PathBuf {
    let dir = Path::new(SCRATCH).join(name);
    let _ = fs::remove_dir_all(&dir);
    let write = |path: &str, text: &str| {
        let path = dir.join(path);
        fs::create_dir_all(path.parent().unwrap()).unwrap();
        fs::write(&path, text).unwrap();
    };
    let members = if holder {
        r#""user", "holder""#
    } else {
        r#""user""#
    };
    write(
        "Cargo.toml",
        &format!("[workspace]\nmembers = [{members}]\nresolver = \"2\"\n"),
    );
    let package = |name: &str| {
        format!("[package]\nname = \"{name}\"\nversion = \"0.0.0\"\nedition = \"2021\"\n")
    };
    write(
        "user/Cargo.toml",
        &format!(
            "{}\n[dependencies]\ntrove-macros = {{ path = {ROOT:?} }}\n",
            package("user")
        ),
    );
    write("user/src/lib.rs", "");
    write("holder/Cargo.toml", &package("holder"));
    write("holder/src/lib.rs", "");
    write("holder/build.rs", HOLDER_BUILD);
    fs::create_dir_all(dir.join("count/running")).unwrap();
    dir
}

/// The counting compiler wrapper of `WRAPPER`, for the workspace `dir`,
/// running the compiler this process was given or `c++`.
fn make_wrapper(dir: &Path) -> PathBuf {
    let real = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    let wrapper = dir.join("cxx-wrapper");
    let script = WRAPPER
        .replace("COUNT", dir.join("count").to_str().unwrap())
        .replace("REAL", &real);
    fs::write(&wrapper, script).unwrap();
    fs::set_permissions(&wrapper, fs::Permissions::from_mode(0o755)).unwrap();
    wrapper
}

/// `cargo build -j2` of the workspace, with the C++ settings of this
/// process's environment replaced by `settings`.
fn cargo_build(dir: &Path, settings: &[(&str, &str)]) -> Output {
    let mut command = Command::new(env::var_os("CARGO").unwrap_or_else(|| "cargo".into()));
    command
        .current_dir(dir)
        .args(["build", "--offline", "-j2", "--target-dir", "target"]);
    for name in ["HOST_CXX", "CXX", "CARGO_BUILD_JOBS"] {
        command.env_remove(name);
    }
    for (name, _) in env::vars() {
        if name.starts_with("CXX_") {
            command.env_remove(name);
        }
    }
    command.envs(settings.iter().copied());
    command.output().expect("run cargo")
}

#[test]
fn host_cxx_wins_and_the_library_is_one_compile_within_the_job_limit() {
    let dir = make_workspace("jobs", true);
    let count = dir.join("count");
    let wrapper = make_wrapper(&dir);

    let built = cargo_build(
        &dir,
        &[
            ("CXX", "/nonexistent"),
            ("HOST_CXX", wrapper.to_str().unwrap()),
        ],
    );
    let said = String::from_utf8_lossy(&built.stderr);
    assert!(built.status.success(), "the build failed:\n{said}");
    let seen = fs::read_to_string(count.join("seen")).unwrap();
    assert_eq!(
        seen.lines().count(),
        1,
        "one compile of the library:\n{seen}"
    );
    let most = seen.lines().map(|l| l.split_whitespace().count()).max();
    assert!(most <= Some(2), "more than two at once at -j2:\n{seen}");
    check_named_pipe_jobserver(&dir, &wrapper);
}

/// The host's triple, as rustc names it.
fn host_triple() -> String {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc).arg("-vV").output().expect("run rustc");
    let text = String::from_utf8(output.stdout).expect("rustc speaks UTF-8");
    text.lines()
        .find_map(|line| line.strip_prefix("host: "))
        .expect("rustc names its host")
        .to_string()
}

/// The lines the build script wrote to its standard error; cargo shows
/// them indented, under "--- stderr".
fn script_errors(cargo_said: &str) -> Vec<&str> {
    cargo_said
        .split_once("--- stderr")
        .map_or("", |(_, rest)| rest)
        .lines()
        .filter(|line| line.starts_with("  "))
        .map(str::trim)
        .collect()
}

#[test]
fn the_compiler_is_looked_up_host_first_and_one_that_cannot_run_gets_one_message() {
    let dir = make_workspace("missing", false);
    let host = host_triple();
    let dashes = format!("CXX_{host}");
    let underscores = format!("CXX_{}", host.replace('-', "_"));
    // Each setting names compilers that do not exist; the message shows
    // which one was taken.
    let cases: [(&[(&str, &str)], &str); 4] = [
        (&[("CXX", "/nonexistent/cxx")], "CXX"),
        (
            &[
                ("CXX", "/nonexistent/cxx"),
                (&underscores, "/nonexistent/u"),
            ],
            &underscores,
        ),
        (
            &[
                (&underscores, "/nonexistent/u"),
                (&dashes, "/nonexistent/d"),
            ],
            &dashes,
        ),
        (
            &[
                (&dashes, "/nonexistent/d"),
                ("HOST_CXX", "/nonexistent/host"),
            ],
            "HOST_CXX",
        ),
    ];
    for (settings, chosen) in cases {
        let built = cargo_build(&dir, settings);
        let said = String::from_utf8_lossy(&built.stderr);
        assert!(!built.status.success(), "the build succeeded:\n{said}");
        let program = settings.iter().find(|(name, _)| *name == chosen).unwrap().1;
        let expected = format!("error: the C++ compiler `{program}` (from {chosen}) cannot be run");
        let errors = script_errors(&said);
        assert!(
            errors.len() == 1 && errors[0].starts_with(&expected),
            "expected one line starting `{expected}`:\n{said}"
        );
    }
}

/// GNU make 4.4 names its jobserver as a named pipe. The build script that
/// cargo built in `dir`, run as cargo would run it under such a make, runs
/// its one compiler on its own job and leaves every token in the pipe.
fn check_named_pipe_jobserver(dir: &Path, wrapper: &Path) {
    let script = fs::read_dir(dir.join("target/debug/build"))
        .unwrap()
        .map(|entry| entry.unwrap().path())
        .filter(|path| {
            path.file_name()
                .unwrap()
                .to_string_lossy()
                .starts_with("trove-macros-")
        })
        // Cargo names the program after the file that `build =` names in
        // Cargo.toml, build/main.rs.
        .map(|path| path.join("build-script-main"))
        .find(|path| path.exists())
        .expect("cargo built the macro crate's build script");

    let fifo = dir.join("jobserver");
    let made = Command::new("mkfifo").arg(&fifo).status().unwrap();
    assert!(made.success());
    // Read and write at once, so that opening neither end waits for the other.
    let mut server = fs::OpenOptions::new()
        .read(true)
        .write(true)
        .open(&fifo)
        .unwrap();
    server.write_all(b"++").unwrap();
    fs::write(dir.join("count/seen"), "").unwrap();
    let out_dir = dir.join("out");
    fs::create_dir_all(&out_dir).unwrap();
    let ran = Command::new(&script)
        .env(
            "CARGO_MAKEFLAGS",
            format!("-j3 --jobserver-auth=fifo:{}", fifo.display()),
        )
        .envs([("NUM_JOBS", "8"), ("OPT_LEVEL", "0"), ("DEBUG", "false")])
        .env("HOST", host_triple())
        .env("HOST_CXX", wrapper)
        .env("CARGO_MANIFEST_DIR", ROOT)
        .env("OUT_DIR", &out_dir)
        .env("CARGO_CFG_TARGET_OS", env::consts::OS)
        .env("CARGO_CFG_TARGET_FAMILY", env::consts::FAMILY)
        .output()
        .unwrap();
    assert!(
        ran.status.success(),
        "{}",
        String::from_utf8_lossy(&ran.stderr)
    );

    // A byte behind the tokens, so that the read below never waits.
    server.write_all(b"!").unwrap();
    let mut back = [0u8; 16];
    let got = server.read(&mut back).unwrap();
    assert_eq!(&back[..got], b"++!", "the tokens in the pipe afterwards");
    let seen = fs::read_to_string(dir.join("count/seen")).unwrap();
    assert_eq!(
        seen.lines().count(),
        1,
        "one compile of the library:\n{seen}"
    );
}
