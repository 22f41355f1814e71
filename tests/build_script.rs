//! The build script as users meet it, through real cargo builds of a small
//! workspace that uses the macro crate: the compiler is taken host first,
//! a compiler that cannot be run stops the build with one message, which
//! no `cargo:` line comes before, and the
//! library is the same units at any `-j`, compiled one after the other on
//! the job cargo gave the script and at once as far as jobserver tokens are
//! free; `-jN` never runs more than N, and every token taken goes back,
//! also when the build fails. And the command lines that it gives each kind
//! of host's compiler and archiver, Windows' included, recorded by
//! stand-ins for them, with a unit's own flags and the one message of a
//! list it cannot read.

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
    // Cargo's own jobserver, of the `-j` given, not one this process inherited.
    for name in [
        "HOST_CXX",
        "CXX",
        "CARGO_BUILD_JOBS",
        "CARGO_MAKEFLAGS",
        "MAKEFLAGS",
        "MFLAGS",
    ] {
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

/// The `unit` lines of src/units.txt, in order, each as its words after
/// `unit`: the unit's name, then its flags.
fn unit_lines() -> Vec<Vec<String>> {
    let list = fs::read_to_string(Path::new(ROOT).join("src/units.txt")).unwrap();
    list.lines()
        .filter_map(|line| line.strip_prefix("unit "))
        .map(|rest| rest.split_whitespace().map(String::from).collect())
        .collect()
}

/// The names of the library's units, in the order of `src/units.txt`.
fn unit_names() -> Vec<String> {
    unit_lines()
        .into_iter()
        .map(|words| words[0].clone())
        .collect()
}

/// The flags of the unit `name` in src/units.txt, each after a space.
fn unit_flags(name: &str) -> String {
    let words = unit_lines()
        .into_iter()
        .find(|words| words[0] == name)
        .unwrap();
    words[1..].iter().map(|flag| format!(" {flag}")).collect()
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
    assert_eq!(compiles, unit_names().len(), "compiles of the library");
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
        (unit_names().len(), 1),
        "every unit, one at a time"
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
        // Cargo shows the script's standard output first: none of its
        // `cargo:` lines may push the message down.
        let before_error = said
            .split_once("--- stderr")
            .map_or("", |(before, _)| before);
        assert!(
            !before_error.contains("cargo:"),
            "the script announced its inputs before failing:\n{said}"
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
        // Cargo.toml, build-script/main.rs.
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
    let (read, write) = inheritable_pipe();
    let makeflags = format!("-j3 {option}={},{}", read.as_raw_fd(), write.as_raw_fd());
    Server {
        read,
        write,
        makeflags,
    }
}

/// A pipe's two ends, opened without close-on-exec, so that a child
/// inherits them.
fn inheritable_pipe() -> (File, File) {
    extern "C" {
        fn pipe(fds: *mut i32) -> i32;
    }
    let mut fds = [0i32; 2];
    // SAFETY: `pipe` fills the two descriptors it is given room for.
    assert_eq!(unsafe { pipe(fds.as_mut_ptr()) }, 0);
    // SAFETY: both descriptors were just opened, and nothing else owns them.
    unsafe { (File::from_raw_fd(fds[0]), File::from_raw_fd(fds[1])) }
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
/// jobserver: it compiles every unit whatever the tokens, with a token free
/// beside another, with none (or one job) one at a time, and every token is
/// back in the pipe afterwards, also when the build stops, with its one
/// message.
fn check_jobserver_clients(dir: &Path, wrapper: &Path) {
    let flags = env::var("CXXFLAGS").unwrap_or_default();
    let units = unit_names().len();
    assert!(units >= 2, "the cases below need two units at least");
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
            // The bytes taken are the ones given back.
            what: "two tokens free",
            tokens: b"+-",
            settings: vec![],
            error: None,
            back: b"-+!",
            compiles: Some((units, units.min(3))),
        },
        Case {
            what: "no token free",
            tokens: b"",
            settings: vec![],
            error: None,
            back: b"!",
            compiles: Some((units, 1)),
        },
        Case {
            what: "one job",
            tokens: b"+",
            settings: vec![("NUM_JOBS", "1".into())],
            error: None,
            back: b"+!",
            compiles: Some((units, 1)),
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
            // The two units that run at once fail, no other starts, and the
            // checks alone run on the script's job.
            what: "a compiler without C++17",
            tokens: b"+",
            settings: vec![("HOST_CXXFLAGS", format!("{flags} -std=c++11"))],
            error: Some(("error: the C++ compiler `", "cannot compile C++17")),
            back: b"+!",
            compiles: Some((3, 2)),
        },
        Case {
            what: "an output directory that is a file",
            tokens: b"+",
            settings: vec![("OUT_DIR", not_a_dir.to_str().unwrap().into())],
            error: Some(("error: cannot create ", "Not a directory")),
            back: b"+!",
            compiles: None,
        },
    ];
    // Descriptors of two different pipes are no server: the script leaves
    // the token where it is, in a pipe it cannot give it back to.
    let (_other_read, other_write) = inheritable_pipe();
    let mut mixed = inherited_pipe_server("--jobserver-auth");
    mixed.makeflags = format!(
        "-j3 --jobserver-auth={},{}",
        mixed.read.as_raw_fd(),
        other_write.as_raw_fd()
    );
    let (ran, back) = run_under(dir, &mut mixed, b"+", wrapper, &[]);
    assert!(
        ran.status.success(),
        "{}",
        String::from_utf8_lossy(&ran.stderr)
    );
    assert_eq!(back, b"+!", "the token left in the pipe of two");
    assert_eq!(
        compiles_and_most_at_once(dir),
        (units, 1),
        "one compile at a time"
    );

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
            // In any order: units that end in another order give their
            // tokens back in another order.
            let sorted = |bytes: &[u8]| {
                let mut bytes = bytes.to_vec();
                bytes.sort_unstable();
                bytes
            };
            assert_eq!(
                sorted(&back),
                sorted(case.back),
                "{what}: the tokens in the pipe afterwards"
            );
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

/// A stand-in for a compiler or an archiver: it appends its name and its
/// arguments to `record` and succeeds; asked where a library is, it names
/// one in `/mingw/lib`, and asked about itself, it is a g++ of the posix
/// thread model.
const STAND_IN: &str = r#"#!/bin/sh
echo "NAME $*" >> "RECORD"
case "$*" in
*-print-file-name=*) for last; do :; done; echo "/mingw/lib/${last#-print-file-name=}" ;;
-v) echo "Thread model: posix" >&2 ;;
esac
"#;

/// One host of the table: what cargo tells the build script of it, the
/// stand-ins put on `PATH` under the names the script runs by default, and
/// the command lines and link lines it must give (`{root}` is the package,
/// `{out}` the script's output directory; a line with `{unit}` is one line
/// for each unit, `{unit_flags}` that unit's own flags from the list, each
/// after a space, and `{objects}` the units' objects).
struct Host {
    triple: &'static str,
    cfg: [(&'static str, &'static str); 5],
    profile: (&'static str, &'static str),
    stand_ins: [&'static str; 2],
    /// How the compiler names an object.
    object: &'static str,
    commands: &'static [&'static str],
    links: &'static [&'static str],
}

const HOSTS: &[Host] = &[
    Host {
        triple: "x86_64-unknown-linux-gnu",
        cfg: [("OS", "linux"), ("ENV", "gnu"), ("FAMILY", "unix"), ("VENDOR", "unknown"), ("FEATURE", "fxsr,sse,sse2")],
        profile: ("0", "false"),
        stand_ins: ["c++", "ar"],
        object: "o",
        commands: &[
            "c++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1{unit_flags} -DTROVE_EXPECT_LIBSTDCXX -I {root} -c {out}/trove_{unit}.cpp -o {out}/trove_{unit}.o",
            "ar crs {out}/libtrove_library.a {objects}",
        ],
        links: &["native={out}", "static=trove_library", "stdc++"],
    },
    Host {
        triple: "aarch64-apple-darwin",
        cfg: [("OS", "macos"), ("ENV", ""), ("FAMILY", "unix"), ("VENDOR", "apple"), ("FEATURE", "neon")],
        profile: ("3", "true"),
        stand_ins: ["c++", "ar"],
        object: "o",
        commands: &[
            "c++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O3 -g{unit_flags} -DTROVE_EXPECT_LIBCXX -I {root} -c {out}/trove_{unit}.cpp -o {out}/trove_{unit}.o",
            "ar crs {out}/libtrove_library.a {objects}",
        ],
        links: &["native={out}", "static=trove_library", "c++"],
    },
    Host {
        triple: "x86_64-pc-windows-gnu",
        cfg: [("OS", "windows"), ("ENV", "gnu"), ("FAMILY", "windows"), ("VENDOR", "pc"), ("FEATURE", "fxsr,sse,sse2")],
        profile: ("0", "false"),
        stand_ins: ["g++", "ar"],
        object: "o",
        commands: &[
            "g++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1{unit_flags} -DTROVE_EXPECT_LIBSTDCXX -I {root} -c {out}/trove_{unit}.cpp -o {out}/trove_{unit}.o",
            "ar crs {out}/libtrove_library.a {objects}",
            "g++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1 -print-file-name=libstdc++.a",
            "g++ -v",
            "g++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1 -print-file-name=libpthread.a",
        ],
        // The C++ runtime goes into the macro's DLL, and the threads it
        // calls with it.
        links: &[
            "native={out}",
            "static=trove_library",
            "native=/mingw/lib",
            "static=stdc++",
            "native=/mingw/lib",
            "static=pthread",
        ],
    },
    Host {
        triple: "x86_64-pc-windows-msvc",
        cfg: [("OS", "windows"), ("ENV", "msvc"), ("FAMILY", "windows"), ("VENDOR", "pc"), ("FEATURE", "fxsr,sse,sse2")],
        profile: ("0", "false"),
        stand_ins: ["cl.exe", "lib.exe"],
        object: "obj",
        commands: &[
            "cl.exe /nologo /std:c++17 /Zc:__cplusplus /EHsc /utf-8 /MD /O1 /I {root} /c {out}/trove_{unit}.cpp /Fo{out}/trove_{unit}.obj",
            "lib.exe /nologo /OUT:{out}/trove_library.lib {objects}",
        ],
        links: &["native={out}", "static=trove_library"],
    },
    Host {
        triple: "x86_64-pc-windows-msvc",
        cfg: [("OS", "windows"), ("ENV", "msvc"), ("FAMILY", "windows"), ("VENDOR", "pc"), ("FEATURE", "crt-static,fxsr,sse,sse2")],
        profile: ("3", "true"),
        stand_ins: ["cl.exe", "lib.exe"],
        object: "obj",
        commands: &[
            "cl.exe /nologo /std:c++17 /Zc:__cplusplus /EHsc /utf-8 /MT /O2 /Z7 /I {root} /c {out}/trove_{unit}.cpp /Fo{out}/trove_{unit}.obj",
            "lib.exe /nologo /OUT:{out}/trove_library.lib {objects}",
        ],
        links: &["native={out}", "static=trove_library"],
    },
];

/// The build script compiled on its own: it needs no crate.
fn build_script_program(scratch: &Path) -> PathBuf {
    let program = scratch.join("build-script");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let built = Command::new(rustc)
        .args(["--edition=2021", "--crate-name=build_script_main", "-o"])
        .arg(&program)
        .arg(Path::new(ROOT).join("build-script/main.rs"))
        .output()
        .expect("run rustc");
    assert!(
        built.status.success(),
        "{}",
        String::from_utf8_lossy(&built.stderr)
    );
    program
}

/// Runs the build script as cargo would for `host` on the package `root`,
/// with the stand-ins first on `PATH`, no compiler setting of this
/// process's own and the `settings` given; returns how it ended, the
/// stand-ins' record and the script's link lines.
fn run_for_host(
    program: &Path,
    root: &Path,
    dir: &Path,
    host: &Host,
    settings: &[(&str, &str)],
) -> (Output, Vec<String>, Vec<String>) {
    let _ = fs::remove_dir_all(dir);
    let bin = dir.join("bin");
    let out = dir.join("out");
    fs::create_dir_all(&bin).unwrap();
    fs::create_dir_all(&out).unwrap();
    let record = dir.join("record");
    for name in host.stand_ins {
        let script = STAND_IN
            .replace("NAME", name)
            .replace("RECORD", record.to_str().unwrap());
        fs::write(bin.join(name), script).unwrap();
        fs::set_permissions(bin.join(name), fs::Permissions::from_mode(0o755)).unwrap();
    }
    let mut command = Command::new(program);
    for (name, _) in env::vars() {
        let setting = ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"].iter().any(|s| {
            name == *s || name.starts_with(&format!("{s}_")) || name == format!("HOST_{s}")
        });
        if setting || name.starts_with("CARGO_CFG_") {
            command.env_remove(name);
        }
    }
    // No jobserver: the units compile one after the other.
    command.env_remove("CARGO_MAKEFLAGS");
    let path = format!("{}:{}", bin.display(), env::var("PATH").unwrap_or_default());
    let ran = command
        .envs(
            host.cfg
                .iter()
                .map(|(name, value)| (format!("CARGO_CFG_TARGET_{name}"), *value)),
        )
        .env("PATH", path)
        .env("HOST", host.triple)
        .env("TARGET", host.triple)
        .env("OPT_LEVEL", host.profile.0)
        .env("DEBUG", host.profile.1)
        .env("CARGO_MANIFEST_DIR", root)
        .env("OUT_DIR", &out)
        .envs(settings.iter().copied())
        .output()
        .unwrap();
    let commands = fs::read_to_string(&record).unwrap_or_default();
    let links = String::from_utf8_lossy(&ran.stdout)
        .lines()
        .filter_map(|line| {
            line.strip_prefix("cargo:rustc-link-lib=")
                .or_else(|| line.strip_prefix("cargo:rustc-link-search="))
        })
        .map(String::from)
        .collect();
    (ran, commands.lines().map(String::from).collect(), links)
}

/// `host`'s command lines for the units named `units`, with the package at
/// `root` and the output in `out`.
fn expected_commands(host: &Host, units: &[String], root: &Path, out: &Path) -> Vec<String> {
    let out = out.to_str().unwrap();
    let objects: Vec<String> = units
        .iter()
        .map(|unit| format!("{out}/trove_{unit}.{}", host.object))
        .collect();
    let mut lines = Vec::new();
    for line in host.commands {
        let line = line
            .replace("{root}", root.to_str().unwrap())
            .replace("{out}", out)
            .replace("{objects}", &objects.join(" "));
        if line.contains("{unit}") {
            lines.extend(units.iter().map(|unit| {
                line.replace("{unit_flags}", &unit_flags(unit))
                    .replace("{unit}", unit)
            }));
        } else {
            lines.push(line);
        }
    }
    lines
}

#[test]
fn each_host_gets_its_compilers_command_lines() {
    let scratch = Path::new(SCRATCH).join("hosts");
    fs::create_dir_all(&scratch).unwrap();
    let program = build_script_program(&scratch);
    let root = Path::new(ROOT);
    for (i, host) in HOSTS.iter().enumerate() {
        let dir = scratch.join(format!("{i}-{}", host.triple));
        let (ran, commands, links) = run_for_host(&program, root, &dir, host, &[]);
        assert!(
            ran.status.success(),
            "{}: {}",
            host.triple,
            String::from_utf8_lossy(&ran.stderr)
        );
        let out = dir.join("out");
        assert_eq!(
            commands,
            expected_commands(host, &unit_names(), root, &out),
            "{}",
            host.triple
        );
        let fill = |line: &&str| {
            line.replace("{root}", ROOT)
                .replace("{out}", out.to_str().unwrap())
        };
        assert_eq!(
            links,
            host.links.iter().map(fill).collect::<Vec<_>>(),
            "{}",
            host.triple
        );
    }
}

/// The command lines a unit list gives, or the message it fails with.
type ListOutcome = Result<&'static [&'static str], &'static str>;

#[test]
fn a_units_own_flags_follow_the_builds_and_a_list_it_cannot_take_gets_one_message() {
    let scratch = Path::new(SCRATCH).join("unit-lists");
    fs::create_dir_all(&scratch).unwrap();
    let program = build_script_program(&scratch);
    let root = scratch.join("package");
    fs::create_dir_all(root.join("src")).unwrap();
    fs::copy(
        Path::new(ROOT).join("src/flags.txt"),
        root.join("src/flags.txt"),
    )
    .unwrap();
    let (linux, msvc) = (&HOSTS[0], &HOSTS[3]);
    let two_units =
        "# hot first\nunit hot -O3 -fno-plt\n  src/a.cpp\n\nunit rest\nsrc/b.cpp\nsrc/c.cpp\n";
    let cases: [(&str, &Host, ListOutcome); 8] = [
        (
            two_units,
            linux,
            Ok(&[
                "c++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1 -O3 -fno-plt -DUSER -DTROVE_EXPECT_LIBSTDCXX -I {root} -c {out}/trove_hot.cpp -o {out}/trove_hot.o",
                "c++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1 -DUSER -DTROVE_EXPECT_LIBSTDCXX -I {root} -c {out}/trove_rest.cpp -o {out}/trove_rest.o",
                "ar crs {out}/libtrove_library.a {out}/trove_hot.o {out}/trove_rest.o",
            ]),
        ),
        (
            // `cl` gets no unit flags: they are spelt for GNU-style drivers.
            two_units,
            msvc,
            Ok(&[
                "cl.exe /nologo /std:c++17 /Zc:__cplusplus /EHsc /utf-8 /MD /O1 -DUSER /I {root} /c {out}/trove_hot.cpp /Fo{out}/trove_hot.obj",
                "cl.exe /nologo /std:c++17 /Zc:__cplusplus /EHsc /utf-8 /MD /O1 -DUSER /I {root} /c {out}/trove_rest.cpp /Fo{out}/trove_rest.obj",
                "lib.exe /nologo /OUT:{out}/trove_library.lib {out}/trove_hot.obj {out}/trove_rest.obj",
            ]),
        ),
        ("src/a.cpp\nunit a\nsrc/b.cpp\n", linux, Err("line 1: a source before the first `unit` line")),
        ("unit a\nsrc/a.cpp src/b.cpp\n", linux, Err("line 2: one source per line")),
        ("unit a\nsrc/a.cpp\nunit a\nsrc/b.cpp\n", linux, Err("line 3: `a` cannot name a unit")),
        ("unit a/b\nsrc/a.cpp\n", linux, Err("line 1: `a/b` cannot name a unit")),
        ("unit a\nunit b\nsrc/b.cpp\n", linux, Err("the unit `a` has no sources")),
        ("# no unit\n", linux, Err("no unit")),
    ];
    for (i, (list, host, expected)) in cases.iter().enumerate() {
        fs::write(root.join("src/units.txt"), list).unwrap();
        let dir = scratch.join(i.to_string());
        let (ran, commands, _) =
            run_for_host(&program, &root, &dir, host, &[("HOST_CXXFLAGS", "-DUSER")]);
        let said = String::from_utf8_lossy(&ran.stderr);
        match expected {
            Ok(lines) => {
                assert!(ran.status.success(), "{list:?}: {said}");
                let fill = |line: &&str| {
                    line.replace("{root}", root.to_str().unwrap())
                        .replace("{out}", dir.join("out").to_str().unwrap())
                };
                assert_eq!(
                    commands,
                    lines.iter().map(fill).collect::<Vec<_>>(),
                    "{list:?}"
                );
            }
            Err(message) => {
                let list_path = root.join("src/units.txt");
                let whole = format!("error: {}: {message}", list_path.display());
                assert!(
                    !ran.status.success() && said.starts_with(&whole) && said.lines().count() == 1,
                    "{list:?}: expected one line starting `{whole}`:\n{said}"
                );
                assert!(commands.is_empty(), "{list:?}: ran {commands:?}");
            }
        }
    }
}
