//! End to end through the real compiler: one program embeds several fixture
//! trees and prints what it holds; each must equal a walk of the same tree
//! on disk. The same program shows the tokens the compiler made of one
//! expansion, through the macro crate's test-only token picture.
// These run the host's compiler on fixtures with links, pipes and raw names.
#![cfg(unix)]

mod support;

use std::path::Path;

use support::disk;
use support::fixture::{child, make_dir, make_link, write_file, TempDir};
use support::program::{build_and_run, Goal, Program};
use support::trees_on_disk::{make_awkward_names, make_inline_tree, make_plain_tree};

const PROGRAM: &str = r#"
#[path = "SUPPORT/disk.rs"]
mod disk;
#[path = "SUPPORT/embedded.rs"]
mod embedded;

macro_rules! forward_tt {
    ($p:tt) => {
        trove::trove!($p)
    };
}

static TREE: trove::Dir<'static> = trove::trove!("$TROVE_E2E/tree");
static TREE_RELATIVE: trove::Dir<'static> = trove::trove!("./tree/");
static TREE_FORWARDED: trove::Dir<'static> = forward_tt!("$TROVE_E2E/tree");
static TREE_PIECES: trove::Dir<'static> =
    trove::trove!("$TROVE_E2E_PARENT/$TROVE_E2E_LEAF$TROVE_E2E_EMPTY/tree");
static NAMES: trove::Dir<'static> = trove::trove!("$TROVE_E2E/names");
static INLINE: trove::Dir<'static> = trove::trove!("$TROVE_E2E/inline");
static EMPTY: trove::Dir<'static> = trove::trove!("BASE/empty");
// Without the feature `live`, the embedded tree.
static SOURCED: trove::Source = trove::source!("$TROVE_E2E/tree");
const PICTURE: &str = trove_macros::token_picture!("$TROVE_E2E/pictured");

fn main() {
    assert!(!SOURCED.is_live());
    let sourced = SOURCED.snapshot().unwrap();
    assert!(sourced.same_tree(&SOURCED.snapshot().unwrap()));
    let trees = [
        ("tree sourced", sourced.dir()),
        ("tree", &TREE),
        ("tree relative", &TREE_RELATIVE),
        ("tree forwarded", &TREE_FORWARDED),
        ("tree pieces", &TREE_PIECES),
        ("names", &NAMES),
        ("inline", &INLINE),
        ("empty", &EMPTY),
    ];
    for (name, tree) in trees {
        print!("== {name}\n{}", embedded::listing(tree));
    }
    print!("== token picture\n{PICTURE}\n");
}
"#;

/// The program's output, cut at its `== name` lines.
fn sections(output: &str) -> Vec<(&str, &str)> {
    output
        .split("== ")
        .skip(1)
        .map(|section| {
            section
                .split_once('\n')
                .expect("a section has a heading line")
        })
        .collect()
}

/// The token picture that the expansion of the `pictured` tree should give:
/// the token form of the expression, with `~` after joint punctuation.
fn expected_picture(base: &str) -> String {
    let dir = |rel: &str, entries: &[String]| {
        let list = if entries.is_empty() {
            "[ ]".to_string()
        } else {
            format!("[ {} ]", entries.join(" , "))
        };
        format!(
            "trove :~ : Dir :~ : new ( Str:{rel:?} , {{ const ENTRIES : & '~ static \
             [ trove :~ : DirEntry < '~ static > ] = & {list} ; ENTRIES }} )"
        )
    };
    let file = |rel: &str, bytes: &str| {
        format!(
            "trove :~ : DirEntry :~ : File ( trove :~ : File :~ : new ( Str:{rel:?} , {bytes} ) )"
        )
    };
    let sub = format!("trove :~ : DirEntry :~ : Dir ( {} )", dir("sub", &[]));
    dir(
        "",
        &[
            file(
                "a.txt",
                &format!("include_bytes ! ( Str:\"{base}/pictured/a.txt\" )"),
            ),
            file("i", "ByteStr:b\"hi\\n\""),
            sub,
        ],
    )
}

#[test]
fn embedded_trees_match_the_disk_and_keep_their_token_form() {
    let base = TempDir::new("e2e");
    let root = base.path();
    make_plain_tree(&root.join("tree"));
    make_awkward_names(&root.join("names"));
    let outside = child(root, b"outside\xff");
    make_inline_tree(&root.join("inline"), &outside);
    make_dir(&root.join("empty"));
    write_file(&root.join("pictured/a.txt"), b"a");
    make_dir(&root.join("pictured/sub"));
    write_file(&outside.join("hi"), b"hi\n");
    make_link(outside.join("hi"), &root.join("pictured/i"));

    let support = concat!(env!("CARGO_MANIFEST_DIR"), "/tests/support");
    let source = PROGRAM
        .replace("SUPPORT", support)
        .replace("BASE", base.text());
    let parent = root
        .parent()
        .and_then(Path::to_str)
        .expect("a UTF-8 parent");
    let leaf = root
        .file_name()
        .and_then(|n| n.to_str())
        .expect("a UTF-8 name");
    let output = build_and_run(&Program {
        dir: root,
        name: "embeds",
        source: &source,
        goal: Goal::Executable,
        env: &[
            ("TROVE_E2E", base.text()),
            ("TROVE_E2E_PARENT", parent),
            ("TROVE_E2E_LEAF", leaf),
            ("TROVE_E2E_EMPTY", ""),
        ],
        env_remove: &[],
        cwd: root,
    });

    let sections = sections(&output);
    let names: Vec<&str> = sections.iter().map(|(name, _)| *name).collect();
    assert_eq!(
        names,
        [
            "tree sourced",
            "tree",
            "tree relative",
            "tree forwarded",
            "tree pieces",
            "names",
            "inline",
            "empty",
            "token picture"
        ]
    );
    for (name, embedded) in &sections[..sections.len() - 1] {
        let dir = name.split(' ').next().expect("a section name");
        assert_eq!(
            *embedded,
            disk::listing(&root.join(dir)),
            "the embedded tree `{name}`"
        );
    }
    let (_, picture) = sections[sections.len() - 1];
    assert_eq!(picture.trim_end(), expected_picture(base.text()));
}
