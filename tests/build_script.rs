//! The build script as users meet it, through real cargo builds of a small
//! workspace that uses the macro crate: the compiler is taken host first,
//! a compiler that cannot be run stops the build with one message, and the
//! library is one compile, on the job cargo gave the script, taking no
//! jobserver token beside cargo's other jobs. And the command lines that it
//! gives each kind of host's compiler and archiver, Windows' included,
//! recorded by stand-ins for them.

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
/// `{out}` the script's output directory).
struct Host {
    triple: &'static str,
    cfg: [(&'static str, &'static str); 5],
    profile: (&'static str, &'static str),
    stand_ins: [&'static str; 2],
    commands: &'static [&'static str],
    links: &'static [&'static str],
}

const HOSTS: &[Host] = &[
    Host {
        triple: "x86_64-unknown-linux-gnu",
        cfg: [("OS", "linux"), ("ENV", "gnu"), ("FAMILY", "unix"), ("VENDOR", "unknown"), ("FEATURE", "fxsr,sse,sse2")],
        profile: ("0", "false"),
        stand_ins: ["c++", "ar"],
        commands: &[
            "c++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1 -DTROVE_EXPECT_LIBSTDCXX -I {root} -c {out}/trove_library.cpp -o {out}/trove_library.o",
            "ar crs {out}/libtrove_core.a {out}/trove_library.o",
        ],
        links: &["native={out}", "static=trove_core", "stdc++"],
    },
    Host {
        triple: "aarch64-apple-darwin",
        cfg: [("OS", "macos"), ("ENV", ""), ("FAMILY", "unix"), ("VENDOR", "apple"), ("FEATURE", "neon")],
        profile: ("3", "true"),
        stand_ins: ["c++", "ar"],
        commands: &[
            "c++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O3 -g -DTROVE_EXPECT_LIBCXX -I {root} -c {out}/trove_library.cpp -o {out}/trove_library.o",
            "ar crs {out}/libtrove_core.a {out}/trove_library.o",
        ],
        links: &["native={out}", "static=trove_core", "c++"],
    },
    Host {
        triple: "x86_64-pc-windows-gnu",
        cfg: [("OS", "windows"), ("ENV", "gnu"), ("FAMILY", "windows"), ("VENDOR", "pc"), ("FEATURE", "fxsr,sse,sse2")],
        profile: ("0", "false"),
        stand_ins: ["g++", "ar"],
        commands: &[
            "g++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1 -DTROVE_EXPECT_LIBSTDCXX -I {root} -c {out}/trove_library.cpp -o {out}/trove_library.o",
            "ar crs {out}/libtrove_core.a {out}/trove_library.o",
            "g++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1 -print-file-name=libstdc++.a",
            "g++ -v",
            "g++ -std=c++17 -fPIC -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -O1 -print-file-name=libpthread.a",
        ],
        // The C++ runtime goes into the macro's DLL, and the threads it
        // calls with it.
        links: &[
            "native={out}",
            "static=trove_core",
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
        commands: &[
            "cl.exe /nologo /std:c++17 /Zc:__cplusplus /EHsc /utf-8 /MD /O1 /I {root} /c {out}/trove_library.cpp /Fo{out}/trove_library.obj",
            "lib.exe /nologo /OUT:{out}/trove_core.lib {out}/trove_library.obj",
        ],
        links: &["native={out}", "static=trove_core"],
    },
    Host {
        triple: "x86_64-pc-windows-msvc",
        cfg: [("OS", "windows"), ("ENV", "msvc"), ("FAMILY", "windows"), ("VENDOR", "pc"), ("FEATURE", "crt-static,fxsr,sse,sse2")],
        profile: ("3", "true"),
        stand_ins: ["cl.exe", "lib.exe"],
        commands: &[
            "cl.exe /nologo /std:c++17 /Zc:__cplusplus /EHsc /utf-8 /MT /O2 /Z7 /I {root} /c {out}/trove_library.cpp /Fo{out}/trove_library.obj",
            "lib.exe /nologo /OUT:{out}/trove_core.lib {out}/trove_library.obj",
        ],
        links: &["native={out}", "static=trove_core"],
    },
];

/// The build script compiled on its own: it needs no crate.
fn build_script_program(scratch: &Path) -> PathBuf {
    let program = scratch.join("build-script");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let built = Command::new(rustc)
        .args(["--edition=2021", "--crate-name=build_script_main", "-o"])
        .arg(&program)
        .arg(Path::new(ROOT).join("build/main.rs"))
        .output()
        .expect("run rustc");
    assert!(
        built.status.success(),
        "{}",
        String::from_utf8_lossy(&built.stderr)
    );
    program
}

/// Runs the build script as cargo would for `host`, with the stand-ins
/// first on `PATH` and no compiler setting of this process's own; returns
/// the stand-ins' record and the script's link lines.
fn run_for_host(program: &Path, dir: &Path, host: &Host) -> (Vec<String>, Vec<String>) {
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
        .env("CARGO_MANIFEST_DIR", ROOT)
        .env("OUT_DIR", &out)
        .output()
        .unwrap();
    assert!(
        ran.status.success(),
        "{}: {}",
        host.triple,
        String::from_utf8_lossy(&ran.stderr)
    );
    let commands = fs::read_to_string(&record).unwrap_or_default();
    let links = String::from_utf8_lossy(&ran.stdout)
        .lines()
        .filter_map(|line| {
            line.strip_prefix("cargo:rustc-link-lib=")
                .or_else(|| line.strip_prefix("cargo:rustc-link-search="))
        })
        .map(String::from)
        .collect();
    (commands.lines().map(String::from).collect(), links)
}

#[test]
fn each_host_gets_its_compilers_command_lines() {
    let scratch = Path::new(SCRATCH).join("hosts");
    fs::create_dir_all(&scratch).unwrap();
    let program = build_script_program(&scratch);
    for (i, host) in HOSTS.iter().enumerate() {
        let dir = scratch.join(format!("{i}-{}", host.triple));
        let (commands, links) = run_for_host(&program, &dir, host);
        let out = dir.join("out");
        let fill = |line: &&str| {
            line.replace("{root}", ROOT)
                .replace("{out}", out.to_str().unwrap())
        };
        assert_eq!(
            commands,
            host.commands.iter().map(fill).collect::<Vec<_>>(),
            "{}",
            host.triple
        );
        assert_eq!(
            links,
            host.links.iter().map(fill).collect::<Vec<_>>(),
            "{}",
            host.triple
        );
    }
}
