//! `trove_filtered!` end to end through the real compiler: what the patterns
//! keep of a site tree whose `node_modules/` holds a pipe and a link cycle,
//! and the compile errors of malformed arguments and patterns, each at the
//! token at fault.
// These run the host's compiler on fixtures with links and pipes.
#![cfg(unix)]

mod support;

use support::fixture::{make_dir, TempDir};
use support::pattern_site::{make_site, CASES};
use support::program::{assert_errors, build_and_run, Goal, Program};

const PROGRAM_HEAD: &str = r#"
macro_rules! forward_expr {
    ($path:expr, $list:expr) => {
        trove::trove_filtered!($path, include = $list)
    };
}
"#;

/// Beside the table: the path and a list forwarded through `macro_rules!`
/// as expressions, which reach the macro inside invisible groups.
const FORWARDED: (&str, &str, &[&str]) = (
    "forwarded",
    r#"forward_expr!("$TROVE_E2E/site", ["js/*"])"#,
    &[
        "js",
        "js/app.js",
        "js/app.js.map",
        "js/vendor",
        "js/vendor/lib.js",
    ],
);

/// And `trove::source!` with patterns, which without the feature `live` is
/// the tree that `trove_filtered!` embeds.
const THROUGH_SOURCE: (&str, &str, &[&str]) = (
    "through_source",
    r#"trove::source!("$TROVE_E2E/site", include = ["/*.html"], exclude = ["a*"])"#,
    &["index.html"],
);

#[test]
fn patterns_choose_what_is_embedded() {
    let base = TempDir::new("patterns");
    make_site(&base.path().join("site"));
    let mut cases: Vec<(&str, String, &[&str])> = CASES
        .iter()
        .map(|(name, patterns, paths)| {
            let call = format!(r#"trove::trove_filtered!("$TROVE_E2E/site", {patterns})"#);
            (*name, call, *paths)
        })
        .collect();
    for (name, call, paths) in [FORWARDED, THROUGH_SOURCE] {
        cases.push((name, call.to_string(), paths));
    }
    let mut source = String::from(PROGRAM_HEAD);
    for (name, call, _) in &cases {
        // Every case a Source, so that `trove::source!` is read as the others are.
        let call = if call.starts_with("trove::source!") {
            call.clone()
        } else {
            format!(
                "trove::Source::embedded({{ static TREE: trove::Dir<'static> = {call}; &TREE }})"
            )
        };
        source += &format!("static {}: trove::Source = {call};\n", name.to_uppercase());
    }
    source += "fn main() {\n";
    for (name, _, _) in &cases {
        source += &format!(
            "    println!(\"== {name}\");\n    let snapshot = {}.snapshot().unwrap();\n    \
             for entry in snapshot.dir().walk() {{ println!(\"{{}}\", entry.path()); }}\n",
            name.to_uppercase()
        );
    }
    source += "}\n";

    let output = build_and_run(&Program {
        dir: base.path(),
        name: "patterns",
        source: &source,
        goal: Goal::Executable,
        env: &[("TROVE_E2E", base.text())],
        env_remove: &[],
        cwd: base.path(),
    });
    let embedded: Vec<(&str, Vec<&str>)> = output
        .split("== ")
        .skip(1)
        .map(|section| {
            let mut lines = section.lines();
            (lines.next().unwrap_or(""), lines.collect())
        })
        .collect();
    let expected: Vec<(&str, Vec<&str>)> = cases
        .iter()
        .map(|(name, _, paths)| (*name, paths.to_vec()))
        .collect();
    assert_eq!(embedded, expected);
}

const PATH_MESSAGE: &str = "This macro only accepts a plain string literal path first, then \
                            `exclude = [...]` and `include = [...]`";
const COMMA_MESSAGE: &str = "This macro only accepts `,` between its arguments";
const KEY_MESSAGE: &str =
    "This macro only accepts `exclude = [...]` and `include = [...]` after the path";

#[test]
fn malformed_arguments_and_patterns_are_refused_at_the_token_at_fault() {
    let base = TempDir::new("patterns-refused");
    make_dir(&base.path().join("tree"));
    // Each argument, with `^` before the token that the error points at;
    // without one, the error is at the call.
    let list = |name: &str| {
        format!(
            "This macro only accepts a list of string literals, `[\"...\", ...]`, after `{name} =`"
        )
    };
    let cases: Vec<(String, String)> = vec![
        ("".into(), PATH_MESSAGE.into()),
        ("^exclude = [\"a\"]".into(), PATH_MESSAGE.into()),
        ("^r\"ROOT\"".into(), PATH_MESSAGE.into()),
        ("^\"ROOT\"suffix".into(), PATH_MESSAGE.into()),
        ("\"ROOT\" ^exclude = [\"a\"]".into(), COMMA_MESSAGE.into()),
        (
            "\"ROOT\", exclude = [\"a\"] ^include = [\"b\"]".into(),
            COMMA_MESSAGE.into(),
        ),
        ("\"ROOT\", ^excludes = [\"a\"]".into(), KEY_MESSAGE.into()),
        ("\"ROOT\", exclude = [\"a\"], ^;".into(), KEY_MESSAGE.into()),
        (
            "\"ROOT\", exclude = [\"a\"], ^exclude = [\"b\"]".into(),
            "This macro only accepts `exclude` once".into(),
        ),
        (
            "\"ROOT\", exclude ^: [\"a\"]".into(),
            "This macro only accepts `=` after `exclude`".into(),
        ),
        (
            "\"ROOT\", ^include".into(),
            "This macro only accepts `=` after `include`".into(),
        ),
        ("\"ROOT\", include = ^(\"a\")".into(), list("include")),
        ("\"ROOT\", include ^=".into(), list("include")),
        (
            "\"ROOT\", include = [\"a\", ^b\"x\"]".into(),
            "This macro only accepts plain string literals in the list of `include`".into(),
        ),
        (
            "\"ROOT\", include = [\"a\", ^, \"b\"]".into(),
            "This macro only accepts plain string literals in the list of `include`".into(),
        ),
        (
            "\"ROOT\", include = [\"a\" ^\"b\"]".into(),
            "This macro only accepts `,` between the patterns".into(),
        ),
        (
            "\"ROOT\", include = [^\"img/[a-z.png\"]".into(),
            "The pattern \"img/[a-z.png\" is malformed: `[` at byte 4 of the pattern has no \
             closing `]` in its component"
                .into(),
        ),
        (
            "\"ROOT\", exclude = [\"ok\", ^\"*.{svg,png\"]".into(),
            "The pattern \"*.{svg,png\" is malformed: `{` at byte 2 of the pattern has no \
             closing `}` in its component"
                .into(),
        ),
        // The pattern is the literal's value: `a\\` is `a\`, which escapes nothing.
        (
            "\"ROOT\", exclude = [^\"a\\\\\"]".into(),
            "The pattern \"a\\\\\" is malformed: `\\` at byte 1 of the pattern escapes \
             nothing: it ends its component"
                .into(),
        ),
        // Patterns that could match no entry.
        (
            "\"ROOT\", exclude = [^\"\"]".into(),
            "The pattern \"\" is malformed: an empty pattern matches no entry".into(),
        ),
        (
            "\"ROOT\", include = [\"a\", ^\"/\"]".into(),
            "The pattern \"/\" is malformed: `/` at byte 0 of the pattern leaves no name to \
             match"
                .into(),
        ),
        (
            "\"ROOT\", exclude = [^\"js//*.map\"]".into(),
            "The pattern \"js//*.map\" is malformed: `/` at byte 3 of the pattern follows \
             another `/`: an empty component matches no name"
                .into(),
        ),
        (
            "\"ROOT\", exclude = [^\"./dist\"]".into(),
            "The pattern \"./dist\" is malformed: the component at byte 0 of the pattern is \
             `.` or `..`, which no path below the root holds"
                .into(),
        ),
        (
            "\"ROOT\", exclude = [\"*.map\", ^\"!keep.map\"]".into(),
            "The pattern \"!keep.map\" is malformed: `!` at byte 0 of the pattern does not \
             negate it here, as it would in an ignore file: write `\\!` for a name that \
             begins with `!`"
                .into(),
        ),
        // Walk failures are reported at the call, as trove!'s are.
        (
            "\"ROOT/missing\", exclude = [\"a\"]".into(),
            format!("\"{}/tree/missing\" is not a directory", base.text()),
        ),
    ];
    let root = format!("{}/tree", base.text());
    let mut source = String::new();
    let mut expected = Vec::new();
    for (i, (argument, message)) in cases.iter().enumerate() {
        let prefix = format!("pub static S{i}: trove::Dir<'static> = trove::trove_filtered!(");
        let argument = argument.replace("ROOT", &root);
        let column = match argument.split_once('^') {
            Some((before, _)) => prefix.chars().count() + before.chars().count() + 1,
            None => prefix.find("trove::trove_filtered").expect("the call") + 1,
        };
        let argument = argument.replacen('^', "", 1);
        source += &format!("{prefix}{argument});\n");
        expected.push((message.clone(), i + 1, column));
    }
    assert_errors(base.path(), "refused", &source, &expected);
}
