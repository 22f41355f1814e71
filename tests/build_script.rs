//! The build script as users meet it, through real cargo builds of a small
//! workspace that uses the macro crate: the compiler is taken host first,
//! a compiler that cannot be run stops the build with one message, and the
//! library is one compile on the job cargo gave the script unless a
//! jobserver token is free, when it is two at once; `-jN` never runs more
//! than N, and every token taken goes back, also when the build fails.

use std::env;
use std::fs;
use std::fs::File;
use std::io::{Read, Write};
use std::os::unix::fs::PermissionsExt;
use std::os::unix::io::{AsRawFd, FromRawFd};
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

/// `cargo build -jJOBS` of the workspace, with the C++ settings of this
/// process's environment replaced by `settings`.
fn cargo_build(dir: &Path, jobs: u32, settings: &[(&str, &str)]) -> Output {
    let mut command = Command::new(env::var_os("CARGO").unwrap_or_else(|| "cargo".into()));
    command.current_dir(dir).args([
        "build",
        "--offline",
        &format!("-j{jobs}"),
        "--target-dir",
        "target",
    ]);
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

/// What the counting wrapper saw: how many compiles started, and the most
/// processes it found running at once (the wrapper's own start included).
fn compiles_and_most_at_once(dir: &Path) -> (usize, usize) {
    let seen = fs::read_to_string(dir.join("count/seen")).unwrap();
    let most = seen.lines().map(|l| l.split_whitespace().count()).max();
    (seen.lines().count(), most.unwrap_or(0))
}

#[test]
fn host_cxx_wins_and_the_compilers_stay_within_the_job_limit() {
    let dir = make_workspace("jobs", true);
    let wrapper = make_wrapper(&dir);

    let built = cargo_build(
        &dir,
        2,
        &[
            ("CXX", "/nonexistent"),
            ("HOST_CXX", wrapper.to_str().unwrap()),
        ],
    );
    let said = String::from_utf8_lossy(&built.stderr);
    assert!(built.status.success(), "the build failed:\n{said}");
    let (compiles, most) = compiles_and_most_at_once(&dir);
    assert!(
        (1..=2).contains(&compiles),
        "{compiles} compiles of the library"
    );
    // The holder's build script counts itself while it keeps its job.
    assert!(most <= 2, "{most} at once at -j2");
}

#[test]
fn at_j1_one_compiler_runs_and_the_script_shares_the_jobserver_cargo_names() {
    let dir = make_workspace("one-job", false);
    let wrapper = make_wrapper(&dir);
    let built = cargo_build(&dir, 1, &[("HOST_CXX", wrapper.to_str().unwrap())]);
    let said = String::from_utf8_lossy(&built.stderr);
    assert!(built.status.success(), "the build failed:\n{said}");
    assert_eq!(
        compiles_and_most_at_once(&dir),
        (1, 1),
        "one compile, alone"
    );
    check_jobserver_clients(&dir, &wrapper);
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
        let built = cargo_build(&dir, 2, settings);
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

/// The build script that cargo built in `dir`.
fn built_script(dir: &Path) -> PathBuf {
    fs::read_dir(dir.join("target/debug/build"))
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
        .expect("cargo built the macro crate's build script")
}

/// A jobserver as a test makes one: the server's ends, and how MAKEFLAGS
/// names it.
struct Server {
    read: File,
    write: File,
    makeflags: String,
}

/// GNU make 4.4's named pipe, opened for reading and writing at once so
/// that opening neither end waits for the other.
fn named_pipe_server(path: &Path) -> Server {
    let _ = fs::remove_file(path);
    let made = Command::new("mkfifo").arg(path).status().unwrap();
    assert!(made.success());
    let open = || {
        fs::OpenOptions::new()
            .read(true)
            .write(true)
            .open(path)
            .unwrap()
    };
    Server {
        read: open(),
        write: open(),
        makeflags: format!("-j3 --jobserver-auth=fifo:{}", path.display()),
    }
}

/// A pipe whose two descriptors the script inherits, named the way cargo
/// and older makes name them: `--jobserver-auth=R,W`, `--jobserver-fds=R,W`.
fn inherited_pipe_server(option: &str) -> Server {
    extern "C" {
        fn pipe(fds: *mut i32) -> i32;
    }
    let mut fds = [0i32; 2];
    // SAFETY: `pipe` fills the two descriptors it is given room for. They
    // are opened without close-on-exec, so the script inherits them.
    assert_eq!(unsafe { pipe(fds.as_mut_ptr()) }, 0);
    // SAFETY: both descriptors were just opened, and nothing else owns them.
    let (read, write) = unsafe { (File::from_raw_fd(fds[0]), File::from_raw_fd(fds[1])) };
    let makeflags = format!("-j3 {option}={},{}", read.as_raw_fd(), write.as_raw_fd());
    Server {
        read,
        write,
        makeflags,
    }
}

/// Runs the script as cargo would under `server`, with `tokens` in it, the
/// counting `wrapper` as HOST_CXX and the flags of this process's
/// environment, each replaced where `settings` names it; returns what the
/// script said and the bytes in the pipe afterwards.
fn run_under(
    dir: &Path,
    server: &mut Server,
    tokens: &[u8],
    wrapper: &Path,
    settings: &[(&str, String)],
) -> (Output, Vec<u8>) {
    server.write.write_all(tokens).unwrap();
    fs::write(dir.join("count/seen"), "").unwrap();
    let out_dir = dir.join("out");
    fs::create_dir_all(&out_dir).unwrap();
    let ran = Command::new(built_script(dir))
        .env("CARGO_MAKEFLAGS", &server.makeflags)
        .envs([("NUM_JOBS", "3"), ("OPT_LEVEL", "0"), ("DEBUG", "false")])
        .env("HOST", host_triple())
        .env("HOST_CXX", wrapper)
        .env("HOST_CXXFLAGS", env::var("CXXFLAGS").unwrap_or_default())
        .env("CARGO_MANIFEST_DIR", ROOT)
        .env("OUT_DIR", &out_dir)
        .env("CARGO_CFG_TARGET_OS", env::consts::OS)
        .env("CARGO_CFG_TARGET_FAMILY", env::consts::FAMILY)
        .envs(settings.iter().map(|(name, value)| (name, value)))
        .output()
        .unwrap();
    // A byte behind the tokens, so that the read below never waits.
    server.write.write_all(b"!").unwrap();
    let mut back = [0u8; 16];
    let got = server.read.read(&mut back).unwrap();
    (ran, back[..got].to_vec())
}

/// The build script that cargo built in `dir`, run under each kind of
/// jobserver: with a token free it takes one and runs two compilers, with
/// none (or one job) it runs one, and every token is back in the pipe
/// afterwards, also when the build stops, with its one message.
fn check_jobserver_clients(dir: &Path, wrapper: &Path) {
    let flags = env::var("CXXFLAGS").unwrap_or_default();
    let not_a_dir = dir.join("count/seen");
    struct Case<'a> {
        what: &'a str,
        tokens: &'a [u8],
        settings: Vec<(&'a str, String)>,
        /// The one error line's start and a part of it; none for success.
        error: Option<(&'a str, &'a str)>,
        back: &'a [u8],
        /// Compiles that started, and the most at once; none where the
        /// counting wrapper does not run.
        compiles: Option<(usize, usize)>,
    }
    let cases = [
        Case {
            // The byte taken is the one given back: `+` goes behind `-`.
            what: "two tokens free",
            tokens: b"+-",
            settings: vec![],
            error: None,
            back: b"-+!",
            compiles: Some((2, 2)),
        },
        Case {
            what: "no token free",
            tokens: b"",
            settings: vec![],
            error: None,
            back: b"!",
            compiles: Some((1, 1)),
        },
        Case {
            what: "one job",
            tokens: b"+",
            settings: vec![("NUM_JOBS", "1".into())],
            error: None,
            back: b"+!",
            compiles: Some((1, 1)),
        },
        Case {
            what: "a compiler that cannot be run",
            tokens: b"+",
            settings: vec![("HOST_CXX", "/nonexistent/c++".into())],
            error: Some((
                "error: the C++ compiler `/nonexistent/c++`",
                "cannot be run",
            )),
            back: b"+!",
            compiles: None,
        },
        Case {
            // Both units fail, then the checks alone, on the script's job.
            what: "a compiler without C++17",
            tokens: b"+",
            settings: vec![("HOST_CXXFLAGS", format!("{flags} -std=c++11"))],
            error: Some(("error: the C++ compiler `", "cannot compile C++17")),
            back: b"+!",
            compiles: Some((3, 2)),
        },
        Case {
            // The unit cannot be written while the token is held.
            what: "an output directory that is a file",
            tokens: b"+",
            settings: vec![("OUT_DIR", not_a_dir.to_str().unwrap().into())],
            error: Some(("error: cannot write ", "trove_library_0.cpp")),
            back: b"+!",
            compiles: None,
        },
    ];
    let servers = [
        ("fifo", named_pipe_server(&dir.join("jobserver"))),
        ("auth", inherited_pipe_server("--jobserver-auth")),
        ("fds", inherited_pipe_server("--jobserver-fds")),
    ];
    for (kind, mut server) in servers {
        for case in &cases {
            let what = format!("{kind}, {}", case.what);
            let (ran, back) = run_under(dir, &mut server, case.tokens, wrapper, &case.settings);
            let said = String::from_utf8_lossy(&ran.stderr);
            match case.error {
                None => assert!(ran.status.success(), "{what}: {said}"),
                Some((start, part)) => assert!(
                    !ran.status.success()
                        && said.starts_with(start)
                        && said.contains(part)
                        && said.lines().filter(|l| l.starts_with("error")).count() == 1,
                    "{what}: one error starting `{start}`, saying `{part}`:\n{said}"
                ),
            }
            assert_eq!(back, case.back, "{what}: the tokens in the pipe afterwards");
            if let Some(compiles) = case.compiles {
                assert_eq!(
                    compiles_and_most_at_once(dir),
                    compiles,
                    "{what}: compiles, and the most at once"
                );
            }
        }
    }
}
