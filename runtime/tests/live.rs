//! The live source against the macro, through the real compiler: every
//! fixture tree that the end-to-end tests embed, read live by a program
//! built with the feature `live`, equals the tree `trove!` embeds in the same
//! program; and every tree the macro refuses is refused live with the
//! message rustc printed for it.
// These run the host's compiler on fixtures with links, pipes and raw names.
#![cfg(unix)]

mod support;

use std::os::unix::fs::MetadataExt;
use std::os::unix::net::UnixListener;
use std::path::Path;
use std::process::Command;

use support::fixture::{child, make_dir, make_fifo, make_link, set_mode, write_file, TempDir};
use support::pattern_site::{make_site, CASES};
use support::permissions::{can_drop_capabilities, obey_permission_bits};
use support::program::{
    build_and_run_with, errors_of, for_each_parallel, live_artifacts, refusal, run, Goal, Program,
};
use support::trees_on_disk::{
    make_awkward_names, make_deep_tree, make_empty_dirs, make_inline_tree, make_link_chains,
    make_plain_tree, make_wide_tree,
};

const SUPPORT: &str = concat!(env!("CARGO_MANIFEST_DIR"), "/tests/support");

/// A program that holds, for each `(name, literal)`, the tree that the macro
/// `embed` (`trove` or `trove_filtered`) embeds and the live source of the
/// same argument, and prints for each whether the live snapshot equals the
/// embedded tree, with both listings where it does not.
fn differential_program(embed: &str, trees: &[(&str, &str)]) -> String {
    let mut items = String::new();
    let mut table = String::new();
    for (i, (name, literal)) in trees.iter().enumerate() {
        items += &format!(
            "static EMBEDDED_{i}: trove::Dir<'static> = trove::{embed}!({literal});\n\
             static LIVE_{i}: trove::Source = trove::source!({literal});\n"
        );
        table += &format!("        ({name:?}, &EMBEDDED_{i}, &LIVE_{i}),\n");
    }
    format!(
        r#"
#[path = "{SUPPORT}/disk.rs"]
mod disk;
#[path = "{SUPPORT}/embedded.rs"]
mod embedded;

{items}
fn main() {{
    let trees: &[(&str, &trove::Dir<'static>, &trove::Source)] = &[
{table}    ];
    for (name, embedded, live) in trees {{
        assert!(live.is_live(), "{{name}} is not live");
        let snapshot = live.snapshot().unwrap_or_else(|error| panic!("{{name}}: {{error}}"));
        if snapshot.dir() == *embedded {{
            println!("{{name}}: equal");
        }} else {{
            println!(
                "{{name}}: differs\nembedded:\n{{}}live:\n{{}}",
                embedded::listing(embedded),
                embedded::listing(snapshot.dir())
            );
        }}
    }}
}}
"#
    )
}

#[test]
fn live_snapshots_equal_the_embedded_trees() {
    let base = TempDir::new("live-differential");
    let root = base.path();
    make_plain_tree(&root.join("plain"));
    make_awkward_names(&root.join("names"));
    let outside = child(root, b"outside\xff");
    make_inline_tree(&root.join("inline"), &outside);
    make_link_chains(&root.join("chains"));
    make_empty_dirs(&root.join("empty_dirs"));
    make_dir(&root.join("empty"));
    make_deep_tree(&root.join("deep"), 60);
    make_wide_tree(&root.join("wide"), 2_000);
    make_link(root.join("plain"), &root.join("root_link"));

    let trees = [
        ("plain", r#""$TROVE_E2E/plain""#),
        ("names", r#""$TROVE_E2E/names""#),
        ("inline", r#""$TROVE_E2E/inline""#),
        ("chains", r#""$TROVE_E2E/chains""#),
        ("empty dirs", r#""$TROVE_E2E/empty_dirs""#),
        ("empty", r#""$TROVE_E2E/empty""#),
        ("deep", r#""$TROVE_E2E/deep""#),
        ("wide", r#""$TROVE_E2E/wide""#),
        ("root through a link", r#""$TROVE_E2E/root_link/""#),
        // Taken from the compiler's directory, whatever the program's is.
        ("relative", r#""./plain""#),
        ("fixture tree", r#""$TROVE_RUNTIME/tests/fixtures/tree""#),
        ("fixture web", r#""$TROVE_RUNTIME/tests/fixtures/web""#),
    ];
    let env = [
        ("TROVE_E2E", base.text()),
        ("TROVE_RUNTIME", env!("CARGO_MANIFEST_DIR")),
    ];
    assert_live_equals_embedded(root, "live_differential", "trove", &trees, &env);
}

/// Builds the differential program of `trees` (embedded by the macro
/// `embed`) with the feature `live`, in `dir` with `env`, runs it, and checks
/// that every live snapshot equals its embedded tree.
fn assert_live_equals_embedded(
    dir: &Path,
    name: &str,
    embed: &str,
    trees: &[(&str, &str)],
    env: &[(&str, &str)],
) {
    let source = differential_program(embed, trees);
    let output = build_and_run_with(
        &Program {
            dir,
            name,
            source: &source,
            goal: Goal::Executable,
            env,
            env_remove: &[],
            cwd: dir,
        },
        live_artifacts(),
    );
    let expected: String = trees
        .iter()
        .map(|(name, _)| format!("{name}: equal\n"))
        .collect();
    assert_eq!(output, expected);
}

/// The live source with patterns reads what `trove_filtered!` embeds: the
/// pattern tests' site, whose node_modules/ holds a pipe and a link cycle,
/// under each list of patterns of their table.
#[test]
fn live_snapshots_with_patterns_equal_the_embedded_trees() {
    let base = TempDir::new("live-patterns");
    make_site(&base.path().join("site"));
    let arguments: Vec<(&str, String)> = CASES
        .iter()
        .map(|(name, patterns, _)| (*name, format!(r#""$TROVE_E2E/site", {patterns}"#)))
        .collect();
    let trees: Vec<(&str, &str)> = arguments
        .iter()
        .map(|(name, argument)| (*name, argument.as_str()))
        .collect();
    let env = [("TROVE_E2E", base.text())];
    assert_live_equals_embedded(base.path(), "live_patterns", "trove_filtered", &trees, &env);
}

/// A malformed argument or pattern of `source!` is refused in a live build
/// as `trove_filtered!` refuses it, at the same token.
#[test]
fn a_bad_pattern_fails_the_live_build_as_the_macro_does() {
    let base = TempDir::new("live-pattern-arguments");
    make_dir(&base.path().join("tree"));
    let root = format!("{}/tree", base.text());
    let arguments = [
        format!(r#"{root:?}, include = ["img/[a-z.png"]"#),
        format!(r#"{root:?}, exclude = ["a", "{{b"]"#),
        format!(r#"{root:?}, include = ["a", "/"]"#),
        format!(r#"{root:?}, excludes = ["a"]"#),
        format!(r#"{root:?}, include = ["a"], include = ["b"]"#),
        format!(r#"{root:?}, exclude = ["a"], ;"#),
    ];
    // The same columns on both sides: the live call is padded to the length
    // of the other.
    let embedded_call = "trove::Source::embedded(&trove::trove_filtered!(";
    let live_call = format!("{:<1$}", "trove::source!(", embedded_call.len());
    let program = |call: &str, close: &str| {
        arguments
            .iter()
            .enumerate()
            .map(|(i, argument)| {
                format!("pub static S{i}: trove::Source = {call}{argument}{close};\n")
            })
            .collect::<String>()
    };
    let said = |name: &str, source: &str| {
        let program = Program {
            dir: base.path(),
            name,
            source,
            goal: Goal::Check,
            env: &[],
            env_remove: &[],
            cwd: base.path(),
        };
        let output = run(&mut program.command_with(live_artifacts()));
        let diagnostics = String::from_utf8_lossy(&output.stderr).into_owned();
        (errors_of(&diagnostics), diagnostics)
    };
    let (from_macro, macro_said) = said("embedded", &program(embedded_call, "))"));
    assert_eq!(from_macro.len(), arguments.len(), "{macro_said}");
    let (from_live, live_said) = said("live", &program(&live_call, ")"));
    assert_eq!(from_live, from_macro, "{live_said}");
}

/// A refused tree: its name, the literal, and the message when the macro
/// cannot give it (an unreadable file is the compiler's to refuse).
struct Refused {
    name: &'static str,
    literal: String,
    by_hand: Option<String>,
}

fn refused(name: &'static str, literal: &str) -> Refused {
    Refused {
        name,
        literal: literal.to_string(),
        by_hand: None,
    }
}

/// Makes the trees that the macro refuses, each under its own name.
fn make_refused_trees(root: &Path) {
    write_file(&root.join("tree/a.txt"), b"a");
    make_link("nowhere", &root.join("dangling/gone"));
    make_fifo(&root.join("fifo/pipe"));
    make_dir(&root.join("socket"));
    // The listener is dropped at once; the socket stays on disk.
    UnixListener::bind(root.join("socket/s")).expect("bind a socket");
    make_link("..", &root.join("cycle/sub/up"));
    make_link(".", &root.join("itself/me"));
    // The first failure in walk order is the one reported.
    make_link("nowhere", &root.join("order/b/gone"));
    make_fifo(&root.join("order/c"));
    write_file(&root.join("order/a"), b"a");
    write_file(&root.join("locked/a.txt"), b"a");
    make_dir(&root.join("locked/closed"));
    set_mode(&root.join("locked/closed"), 0o000);
    write_file(&root.join("sealed/secret"), b"s");
    set_mode(&root.join("sealed/secret"), 0o000);
}

#[test]
fn refused_trees_give_the_macros_message() {
    let base = TempDir::new("live-refused");
    let root = base.path();
    make_refused_trees(root);
    let running_as_root = std::fs::metadata(root).is_ok_and(|m| m.uid() == 0);
    let obeys_permissions = !running_as_root || can_drop_capabilities();

    let long_root = format!(r#""$TROVE_E2E/{}""#, "a".repeat(5_000));
    let mut cases = vec![
        refused("missing root", r#""$TROVE_E2E/none""#),
        refused("root is a file", r#""$TROVE_E2E/tree/a.txt""#),
        refused("empty literal", r#""""#),
        refused("escape kept", r#""$TROVE_E2E/a\\b""#),
        refused("dangling link", r#""$TROVE_E2E/dangling""#),
        refused("fifo", r#""$TROVE_E2E/fifo""#),
        refused("socket", r#""$TROVE_E2E/socket""#),
        refused("cycle", r#""$TROVE_E2E/cycle""#),
        refused("link to itself", r#""$TROVE_E2E/itself/""#),
        refused("first failure", r#""$TROVE_E2E/order""#),
        refused("root too long", &long_root),
    ];
    if obeys_permissions {
        cases.push(refused("unreadable directory", r#""$TROVE_E2E/locked""#));
        cases.push(Refused {
            by_hand: Some(format!(
                "Unable to read \"{}/sealed/secret\": Permission denied (os error 13)",
                base.text()
            )),
            ..refused("unreadable file", r#""$TROVE_E2E/sealed""#)
        });
    } else {
        support::report_skip(
            "refused_trees_give_the_macros_message (unreadable entries)",
            "running as root, and this system lets no child drop the capabilities \
             that bypass permission bits",
        );
    }
    let env = [("TROVE_E2E", base.text())];
    let program = |name: &'static str, source: &str| {
        let mut command = Program {
            dir: root,
            name,
            source,
            goal: Goal::Check,
            env: &env,
            env_remove: &[],
            cwd: root,
        }
        .command();
        if running_as_root && obeys_permissions {
            obey_permission_bits(&mut command);
        }
        run(&mut command)
    };

    // What the macro says of each, one metadata-only compile each.
    let macro_messages: Vec<std::sync::Mutex<String>> =
        cases.iter().map(|_| Default::default()).collect();
    let indexed: Vec<usize> = (0..cases.len()).collect();
    for_each_parallel(&indexed, |&i| {
        let case = &cases[i];
        let message = match &case.by_hand {
            Some(message) => message.clone(),
            None => {
                let name = format!("refused_{i}");
                let name: &'static str = Box::leak(name.into_boxed_str());
                let source = format!(
                    "pub static TREE: trove::Dir<'static> = trove::trove!({});\n",
                    case.literal
                );
                refusal(case.name, &program(name, &source))
            }
        };
        *macro_messages[i].lock().unwrap() = message;
    });

    // What one live program says of all of them.
    let mut items = String::new();
    let mut table = String::new();
    for (i, case) in cases.iter().enumerate() {
        items += &format!(
            "static LIVE_{i}: trove::Source = trove::source!({});\n",
            case.literal
        );
        table += &format!("&LIVE_{i}, ");
    }
    let source = format!(
        "{items}\nfn main() {{\n    for live in [{table}] {{\n        \
         match live.snapshot() {{\n            Ok(_) => println!(\"read\"),\n            \
         Err(error) => println!(\"{{error}}\"),\n        }}\n    }}\n}}\n"
    );
    let live = Program {
        dir: root,
        name: "live_refused",
        source: &source,
        goal: Goal::Executable,
        env: &env,
        env_remove: &[],
        cwd: root,
    };
    let built = run(&mut live.command_with(live_artifacts()));
    assert!(
        built.status.success(),
        "the live program did not compile:\n{}",
        String::from_utf8_lossy(&built.stderr)
    );
    let mut command = Command::new(live.executable());
    if running_as_root {
        obey_permission_bits(&mut command);
    }
    let ran = run(&mut command);
    assert!(
        ran.status.success(),
        "{}",
        String::from_utf8_lossy(&ran.stderr)
    );
    let said = String::from_utf8(ran.stdout).expect("UTF-8 messages");
    let said: Vec<&str> = said.lines().collect();
    assert_eq!(said.len(), cases.len(), "{said:?}");
    for (i, case) in cases.iter().enumerate() {
        assert_eq!(
            said[i],
            *macro_messages[i].lock().unwrap(),
            "{}: the live message",
            case.name
        );
    }
}

#[test]
fn a_bad_argument_or_template_fails_the_live_build_as_the_macro_does() {
    let base = TempDir::new("live-arguments");
    let cases = [
        ("missing variable", r#""$X/site""#),
        ("unparsable variable", r#""$1""#),
        ("two literals", r#""a" "b""#),
        ("raw string", r#"r"a""#),
        ("nothing", ""),
    ];
    for_each_parallel(&cases, |(name, literal)| {
        let said = |call: &str, label: &'static str| {
            let source = format!("pub static S: trove::Source = {call};\n");
            let program = Program {
                dir: base.path(),
                name: label,
                source: &source,
                goal: Goal::Check,
                env: &[],
                env_remove: &["X"],
                cwd: base.path(),
            };
            let label = format!("{name} ({label})");
            refusal(&label, &run(&mut program.command_with(live_artifacts())))
        };
        let macro_name: &'static str = Box::leak(format!("m_{}", name.replace(' ', "_")).into());
        let live_name: &'static str = Box::leak(format!("l_{}", name.replace(' ', "_")).into());
        assert_eq!(
            said(
                &format!("trove::Source::embedded(&trove::trove!({literal}))"),
                macro_name
            ),
            said(&format!("trove::source!({literal})"), live_name),
            "{name}"
        );
    });
}
