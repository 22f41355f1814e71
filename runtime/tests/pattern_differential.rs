//! The macro's pattern matcher (C++, in the walk) against the runtime's
//! (`Dir::glob`, Rust), on a fixed table of patterns and on random ones, over
//! a random tree whose names are made of pattern syntax too. One program
//! embeds the whole tree with `trove!` and, for every pattern, the tree that
//! `trove_filtered!` keeps with it as an include and as an exclude pattern;
//! at run time it works out what each should hold from `glob` on the whole
//! tree, with the glob that the filter pattern stands for (a name is `**/`
//! and the name, a trailing `/**` takes one component more, a trailing `/`
//! keeps directories alone), and prints both; and the live source of the same patterns (built
//! with the feature `live`), read at run time by the live walk, prints what
//! it holds too. Malformed patterns are refused by the macro with the error
//! that `glob` gives for them.
// These run the host's compiler.
#![cfg(unix)]

mod support;

use std::collections::BTreeSet;
use std::path::Path;

use support::fixture::{make_dir, write_file, TempDir};
use support::program::{assert_errors, build_and_run_with, live_artifacts, Goal, Program};

/// A small xorshift generator: the same cases on every run.
struct Random(u64);

impl Random {
    fn below(&mut self, n: usize) -> usize {
        self.0 ^= self.0 << 13;
        self.0 ^= self.0 >> 7;
        self.0 ^= self.0 << 17;
        (self.0 % n as u64) as usize
    }

    fn pick<'a>(&mut self, pieces: &[&'a str]) -> &'a str {
        pieces[self.below(pieces.len())]
    }

    fn joined(&mut self, pieces: &[&str], most: usize) -> String {
        (0..1 + self.below(most))
            .map(|_| self.pick(pieces))
            .collect()
    }
}

/// Names of one to two pieces, pattern syntax among them; no name is "."
/// or "..", and none holds a backslash, which a path would show as "/".
const NAME_PIECES: &[&str] = &["a", "b", "é", "ab", ".x", "*", "[", "]", "{", ",", "}", "?"];

/// Random files (and a few empty directories) three levels deep at most,
/// none of them a prefix of another.
fn make_random_tree(root: &Path, random: &mut Random) -> usize {
    let mut files: BTreeSet<String> = BTreeSet::new();
    let mut dirs: BTreeSet<String> = BTreeSet::new();
    while files.len() < 60 {
        let depth = 1 + random.below(3);
        let names: Vec<String> = (0..depth).map(|_| random.joined(NAME_PIECES, 2)).collect();
        let path = names.join("/");
        let parents: Vec<String> = (1..depth).map(|n| names[..n].join("/")).collect();
        if files.contains(&path)
            || dirs.contains(&path)
            || parents.iter().any(|parent| files.contains(parent))
        {
            continue;
        }
        dirs.extend(parents);
        files.insert(path);
    }
    for path in &files {
        write_file(&root.join(path), path.as_bytes());
    }
    for name in ["{empty}", "b/.x"] {
        if !files.contains(name) && !files.iter().any(|f| name.starts_with(&format!("{f}/"))) {
            make_dir(&root.join(name));
        }
    }
    files.len()
}

/// Patterns written by hand: each feature alone and together.
const TABLE: &[&str] = &[
    "*",
    "/*",
    "*/",
    "a/",
    "/a",
    "/a/",
    "**/",
    "/**",
    "a/**/",
    "**/**",
    "{a,b}/**",
    "*/*/",
    "**",
    "a",
    "a/**",
    "**/a",
    "**/*.x",
    "*/*",
    "*/{*,?}",
    "{a,b}*",
    "{a,b}{,b}",
    "{*,?}/**",
    "[a-b]*",
    "[!a]",
    "[]a]*",
    "[*[]*",
    "\\**",
    "\\{*",
    "**/a/**",
    "?",
    "??",
    "é*",
    "*é",
    "{,é}?/**/*",
    "b/**/.x",
    // As many combinations of alternatives as a component may make.
    "{a,b}{,b}{,é}{a,*}{,?}{b,[!a]}",
    "**/{,a}{,b}{,x}{,.}{*,a}{,b}/**",
];

/// Pieces of random patterns, as in the runtime's own matcher tests, with
/// classes and escapes besides.
const PATTERN_PIECES: &[&str] = &[
    "a",
    "b",
    "é",
    "*",
    "?",
    "/",
    "**",
    "/**/",
    "*/",
    "{a,é*}",
    "{,?a}",
    "[a-é]",
    "[!a]",
    "\\*",
    "\\{",
    "[]a]",
    ".x",
    "[*[]",
    "{a,b,*}{,b}",
];

/// Malformed for their brace groups alone: too many combinations in one component.
const TOO_MANY_COMBINATIONS: &[&str] = &[
    "{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}",
    "x/{,a}{,b}{,c}/{a,b,c,d}{a,b,c,d}{a,b,c,d}{[,],x}",
    "**/*{a,a,.0}{a,$]1}{a,.,[!c\u{e6}.]p}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}",
];

/// Pieces that make malformed patterns as well.
const BROKEN_PIECES: &[&str] = &[
    "a", "*", "/", "[", "]", "{", "}", ",", "\\", "[b-a]", "{a,", "[!", "é", "[é-a]", "\\/",
];

/// Whether the filters take a pattern that `glob` takes: one that could match
/// an entry, with no empty component and none that is `.` or `..`, and no
/// leading `!`.
fn could_match(pattern: &str) -> bool {
    let body = pattern.strip_prefix('/').unwrap_or(pattern);
    let body = body.strip_suffix('/').unwrap_or(body);
    pattern != "/"
        && !pattern.starts_with('!')
        && body.split('/').all(|c| !matches!(c, "" | "." | ".."))
}

/// Whether the runtime takes `pattern`, and its error when it does not.
fn glob_error(pattern: &str) -> Option<trove::PatternError> {
    trove::Dir::new("", &[]).glob(pattern).err()
}

const PROGRAM_HEAD: &str = r#"
use std::collections::BTreeSet;
use trove::{Dir, DirEntry};

static FULL: Dir<'static> = trove::trove!("ROOT");

/// Whether `path`, or a directory above it, is in `matched`.
fn at_or_below(path: &str, matched: &BTreeSet<&str>) -> bool {
    let mut end = path.len();
    loop {
        if matched.contains(&path[..end]) {
            return true;
        }
        match path[..end].rfind('/') {
            Some(slash) => end = slash,
            None => return false,
        }
    }
}

/// The glob that the filter `pattern` stands for, and whether it keeps
/// directories alone.
fn as_glob(pattern: &str) -> (String, bool) {
    let (body, directories) = match pattern.strip_suffix('/') {
        Some(body) if !body.is_empty() => (body, true),
        _ => (pattern, false),
    };
    let mut glob = match body.strip_prefix('/') {
        Some(anchored) => anchored.to_string(),
        None if !body.contains('/') => format!("**/{body}"),
        None => body.to_string(),
    };
    if glob.ends_with("/**") {
        glob.insert_str(glob.len() - 2, "*/");
    }
    (glob, directories)
}

/// What the macro should keep of the whole tree with `pattern`, worked out
/// with the runtime's matcher.
fn expected(pattern: &str, include: bool) -> Vec<&'static str> {
    let (glob, directories) = as_glob(pattern);
    let matched: BTreeSet<&str> = FULL
        .glob(&glob)
        .unwrap()
        .filter(|e| !directories || e.is_dir())
        .map(DirEntry::path)
        .collect();
    if !include {
        return FULL.walk().map(DirEntry::path).filter(|p| !at_or_below(p, &matched)).collect();
    }
    let files: Vec<&str> = FULL
        .walk()
        .filter(|e| e.is_file() && at_or_below(e.path(), &matched))
        .map(DirEntry::path)
        .collect();
    FULL.walk()
        .filter(|e| {
            if e.is_file() {
                at_or_below(e.path(), &matched)
            } else {
                let below = format!("{}/", e.path());
                files.iter().any(|f| f.starts_with(&below))
            }
        })
        .map(DirEntry::path)
        .collect()
}

fn show(tree: &Dir<'static>, live: &trove::Source, pattern: &str, include: bool) {
    let mode = if include { "include" } else { "exclude" };
    let kept: Vec<&str> = tree.walk().map(DirEntry::path).collect();
    println!("{pattern:?} {mode}: {kept:?}");
    println!("{pattern:?} {mode}: {:?}", expected(pattern, include));
    let snapshot = live.snapshot().unwrap();
    let read: Vec<&str> = snapshot.dir().walk().map(DirEntry::path).collect();
    println!("{pattern:?} {mode}: {read:?}");
}
"#;

#[test]
fn the_macro_keeps_what_glob_finds() {
    let base = TempDir::new("pattern-differential");
    let root = base.path().join("tree");
    let mut random = Random(0x2545_f491_4f6c_dd1d);
    let files = make_random_tree(&root, &mut random);

    let mut patterns: Vec<String> = TABLE.iter().map(|p| p.to_string()).collect();
    while patterns.len() < TABLE.len() + 150 {
        let pattern = random.joined(PATTERN_PIECES, 6);
        if glob_error(&pattern).is_none() && could_match(&pattern) && !patterns.contains(&pattern) {
            patterns.push(pattern);
        }
    }
    let root_text = root.to_str().expect("a UTF-8 root");
    let mut source = PROGRAM_HEAD.replace("ROOT", root_text);
    let mut calls = String::from(
        "fn main() {\n    println!(\"{:?}\", FULL.walk().map(DirEntry::path).collect::<Vec<_>>());\n",
    );
    for (i, pattern) in patterns.iter().enumerate() {
        source += &format!(
            "static I{i}: Dir<'static> = trove::trove_filtered!({root_text:?}, include = [{pattern:?}]);\n\
             static E{i}: Dir<'static> = trove::trove_filtered!({root_text:?}, exclude = [{pattern:?}]);\n\
             static LI{i}: trove::Source = trove::source!({root_text:?}, include = [{pattern:?}]);\n\
             static LE{i}: trove::Source = trove::source!({root_text:?}, exclude = [{pattern:?}]);\n"
        );
        calls += &format!(
            "    show(&I{i}, &LI{i}, {pattern:?}, true);\n    show(&E{i}, &LE{i}, {pattern:?}, false);\n"
        );
    }
    source += &calls;
    source += "}\n";

    let output = build_and_run_with(
        &Program {
            dir: base.path(),
            name: "differential",
            source: &source,
            goal: Goal::Executable,
            env: &[],
            env_remove: &[],
            cwd: base.path(),
        },
        live_artifacts(),
    );
    let (whole, lines) = output.split_once('\n').expect("the whole tree first");
    let lines: Vec<&str> = lines.lines().collect();
    assert_eq!(lines.len(), patterns.len() * 6, "{output}");
    let (mut kept_some, mut left_some) = (0, 0);
    for case in lines.chunks(3) {
        assert_eq!(
            case[0], case[1],
            "the macro (first) and glob (second) disagree"
        );
        assert_eq!(
            case[2], case[0],
            "the live walk (first) and the macro (second) disagree"
        );
        let kept = case[0].split_once(": ").map_or("", |(_, kept)| kept);
        kept_some += usize::from(kept != "[]");
        left_some += usize::from(kept != whole);
    }
    // Both outcomes are common enough for the comparison to mean something.
    let cases = patterns.len() * 2;
    assert!(
        kept_some > cases / 4 && left_some > cases / 4,
        "{kept_some} of {cases} kept something, {left_some} left something out"
    );
    assert!(files >= 60);
}

#[test]
fn the_macro_refuses_what_glob_refuses_with_the_same_error() {
    let base = TempDir::new("pattern-differential-refused");
    make_dir(&base.path().join("tree"));
    let root = format!("{}/tree", base.text());
    let mut random = Random(0x9e37_79b9_7f4a_7c15);
    let mut source = String::new();
    let mut expected = Vec::new();
    let mut fixed = TOO_MANY_COMBINATIONS.iter();
    while expected.len() < 200 {
        let pattern = match fixed.next() {
            Some(pattern) => pattern.to_string(),
            None => random.joined(BROKEN_PIECES, 5),
        };
        let Some(error) = glob_error(&pattern) else {
            assert!(
                !TOO_MANY_COMBINATIONS.contains(&pattern.as_str()),
                "{pattern:?} is refused"
            );
            continue;
        };
        let lead = format!(
            "pub static S{}: trove::Dir<'static> = trove::trove_filtered!({root:?}, exclude = [",
            expected.len()
        );
        let column = lead.chars().count() + 1;
        source += &format!("{lead}{pattern:?}]);\n");
        let quoted = format!("{pattern:?}");
        expected.push((
            format!("The pattern {quoted} is malformed: {error}"),
            expected.len() + 1,
            column,
        ));
    }
    assert_errors(base.path(), "refused", &source, &expected);
}
