//! Calls of `trove!` that must not compile, each checked for the exact
//! message that rustc shows under "proc macro panicked". Each is its own
//! metadata-only rustc run against a fixture made here.
// These run the host's compiler on fixtures with links, pipes and raw names.
#![cfg(unix)]

mod support;

use std::os::unix::fs::MetadataExt;
use std::process::Command;

use support::fixture::{make_dir, make_fifo, make_link, set_mode, write_file, TempDir};
use support::permissions::{can_drop_capabilities, obey_permission_bits};
use support::program::{assert_refused, for_each_parallel, run, Goal, Program};

const ARGUMENT_MESSAGE: &str = "This macro only accepts a single, non-empty string argument";
const UNWRAP: &str = "called `Result::unwrap()` on an `Err` value: ";

/// Macros that forward their argument as an expression or a literal
/// fragment: either way it reaches `trove!` inside an invisible group.
const FORWARDERS: &str = r#"
macro_rules! forward_expr {
    ($e:expr) => {
        trove::trove!($e)
    };
}
macro_rules! forward_literal {
    ($l:literal) => {
        trove::trove!($l)
    };
}
"#;

const STATIC_ITEM: &str = "pub static EMBEDDED: trove::Dir<'static> =";

/// The program that holds `call` as the initialiser of a static. `ROOT` in
/// the call stands for a directory that exists.
fn program_text(call: &str, root: &str) -> String {
    let call = call.replace("ROOT", root);
    format!("{FORWARDERS}\n{STATIC_ITEM}\n    {call};\n")
}

/// A tree in which every call below that names it would otherwise succeed:
/// `tree` is a real directory, also named by a bare identifier.
fn make_fixture() -> TempDir {
    let base = TempDir::new("compile-fail");
    write_file(&base.path().join("tree/a.txt"), b"a");
    base
}

/// Compiles `call` with `cwd` as the compiler's working directory, and
/// checks that it fails with `message`.
fn check_refused(
    base: &TempDir,
    name: &str,
    call: &str,
    message: &str,
    command: impl Fn(&mut Command),
) {
    let source = program_text(call, &format!("{}/tree", base.text()));
    let program = Program {
        dir: base.path(),
        name,
        source: &source,
        goal: Goal::Check,
        env: &[("TROVE_E2E", base.text())],
        env_remove: &["X"],
        cwd: base.path(),
    };
    let mut rustc = program.command();
    command(&mut rustc);
    let output = run(&mut rustc);
    assert_refused(name, &output, message);

    // The error is reported at the call: rustc quotes its line, as the
    // primary location or, through a forwarding macro, as the invocation.
    let item_line = source.lines().position(|l| l.starts_with(STATIC_ITEM));
    let call_line = item_line.unwrap_or(0) + 2;
    let quoted = format!("{call_line} |");
    let diagnostics = String::from_utf8_lossy(&output.stderr);
    assert!(
        diagnostics
            .lines()
            .any(|line| line.trim_start().starts_with(&quoted)),
        "{name}: the error does not show the call on line {call_line}:\n{diagnostics}"
    );
}

#[test]
fn every_argument_but_one_plain_string_literal_is_refused() {
    let base = make_fixture();
    let cases = [
        ("no_argument", "trove::trove!()"),
        ("trailing_comma", r#"trove::trove!("ROOT",)"#),
        ("two_literals", r#"trove::trove!("ROOT" "ROOT")"#),
        ("in_parentheses", r#"trove::trove!(("ROOT"))"#),
        ("in_brackets", r#"trove::trove!(["ROOT"])"#),
        ("in_braces", r#"trove::trove!({ "ROOT" })"#),
        ("forwarded_expr", r#"forward_expr!("ROOT")"#),
        ("forwarded_literal", r#"forward_literal!("ROOT")"#),
        ("identifier", "trove::trove!(tree)"),
        ("raw_string", r#"trove::trove!(r"ROOT")"#),
        ("raw_string_hashes", r##"trove::trove!(r#"ROOT"#)"##),
        ("byte_string", r#"trove::trove!(b"ROOT")"#),
        ("raw_byte_string", r#"trove::trove!(br"ROOT")"#),
        ("c_string", r#"trove::trove!(c"ROOT")"#),
        ("raw_c_string", r#"trove::trove!(cr"ROOT")"#),
        ("char", "trove::trove!('t')"),
        ("byte", "trove::trove!(b't')"),
        ("integer", "trove::trove!(1)"),
        ("float", "trove::trove!(1.5)"),
        ("suffixed_string", r#"trove::trove!("ROOT"suffix)"#),
    ];
    for_each_parallel(&cases, |(name, call)| {
        check_refused(&base, name, call, ARGUMENT_MESSAGE, |_| {});
    });
}

#[test]
fn template_and_walk_failures_name_what_went_wrong() {
    let base = make_fixture();
    let root = base.path();
    make_link("nowhere", &root.join("dangling/gone"));
    make_fifo(&root.join("fifo/pipe"));
    make_link("..", &root.join("cycle/sub/up"));
    let at = |rest: &str| format!("{}/{rest}", base.text());
    let not_a_dir = |rest: &str| format!("\"{}\" is not a directory", at(rest));
    let neither = |rest: &str| format!("\"{}\" is neither a file nor a directory", at(rest));
    let missing = format!("{UNWRAP}MissingVariable {{ variable: \"X\" }}");
    let unparsable = format!("{UNWRAP}UnableToParseVariable {{ rest: \"$1\" }}");
    let cycle = format!(
        "\"{}\" leads back to \"{}\", a directory that contains it",
        at("cycle/sub/up"),
        at("cycle")
    );

    let cases = [
        ("missing_variable", r#""$X""#, missing),
        ("unparsable_variable", r#""$1""#, unparsable),
        (
            "empty_literal",
            r#""""#,
            r#""" is not a directory"#.to_string(),
        ),
        // Escapes are not decoded: the path keeps both backslashes.
        ("escape_kept", r#""$TROVE_E2E/a\\b""#, not_a_dir(r"a\\b")),
        (
            "root_is_a_file",
            r#""$TROVE_E2E/tree/a.txt""#,
            not_a_dir("tree/a.txt"),
        ),
        ("root_is_missing", r#""$TROVE_E2E/none""#, not_a_dir("none")),
        (
            "dangling_link",
            r#""$TROVE_E2E/dangling""#,
            neither("dangling/gone"),
        ),
        ("fifo", r#""$TROVE_E2E/fifo""#, neither("fifo/pipe")),
        ("cycle", r#""$TROVE_E2E/cycle""#, cycle),
    ];
    for_each_parallel(&cases, |(name, literal, message)| {
        let call = format!("trove::trove!({literal})");
        check_refused(&base, name, &call, message, |_| {});
    });
}

#[test]
fn a_root_too_long_for_the_system_fails_with_a_short_message() {
    // 600 references to a 100 KB value make a 60 MB root; quoted whole, the
    // message was more than the compiler could hold, and it aborted.
    let base = make_fixture();
    let value = "a".repeat(100_000);
    let call = format!("trove::trove!(\"{}\")", "$TROVE_BIG".repeat(600));
    let message = format!(
        "\"{}...\" is not a directory: its path is 60000000 bytes long, and the system takes \
         at most 4095",
        "a".repeat(256)
    );
    check_refused(&base, "huge_root", &call, &message, |rustc| {
        rustc.env("TROVE_BIG", &value);
    });
}

#[test]
fn an_unreadable_subdirectory_fails_with_the_system_error() {
    let base = make_fixture();
    let locked = base.path().join("locked");
    write_file(&locked.join("a.txt"), b"a");
    make_dir(&locked.join("closed"));
    set_mode(&locked.join("closed"), 0o000);
    let running_as_root = std::fs::metadata(base.path())
        .map(|m| m.uid() == 0)
        .unwrap_or(false);
    if running_as_root && !can_drop_capabilities() {
        support::report_skip(
            "an_unreadable_subdirectory_fails_with_the_system_error",
            "running as root, and this system lets no child drop the capabilities \
             that bypass permission bits",
        );
        return;
    }
    let message = format!(
        "Unable to read the entries in \"{}/locked/closed\": Permission denied (os error 13)",
        base.text()
    );
    check_refused(
        &base,
        "unreadable",
        r#"trove::trove!("$TROVE_E2E/locked")"#,
        &message,
        |rustc| {
            if running_as_root {
                obey_permission_bits(rustc);
            }
        },
    );
}
