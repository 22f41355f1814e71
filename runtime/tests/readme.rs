//! The README's examples as a reader pastes them: each `rust` block of the
//! package's README compiled against a crate directory that holds the `site/`
//! and `assets/` they embed, and each block with a `main` run.
// These run the host's compiler.
#![cfg(unix)]

mod support;

use support::fixture::{write_file, TempDir};
use support::program::{
    build_and_run_with, for_each_parallel, respond_artifacts, run, Goal, Program,
};

/// The text of every block fenced as ```` ```rust ````, in order.
fn rust_blocks(markdown: &str) -> Vec<&str> {
    let mut blocks = Vec::new();
    let mut rest = markdown;
    while let Some(start) = rest.find("```rust\n") {
        let body = &rest[start + "```rust\n".len()..];
        let end = body.find("```").expect("every block is closed");
        blocks.push(&body[..end]);
        rest = &body[end..][3..];
    }
    blocks
}

#[test]
fn every_rust_block_of_the_readme_compiles_and_its_programs_run() {
    let readme = std::fs::read_to_string(concat!(env!("CARGO_MANIFEST_DIR"), "/README.md"))
        .expect("the package's README");
    let blocks = rust_blocks(&readme);
    assert!(blocks.len() >= 4, "the README's examples were not found");

    let package = TempDir::new("readme");
    write_file(&package.path().join("site/index.html"), b"<!doctype html>");
    write_file(&package.path().join("assets/css/site.css"), b"body {}");
    write_file(&package.path().join("assets/js/app.js"), b"let x;");
    write_file(&package.path().join("assets/js/app.js.map"), b"{}");

    let cases: Vec<(String, &str)> = blocks
        .iter()
        .enumerate()
        .map(|(i, block)| (format!("readme_block_{i}"), *block))
        .collect();
    for_each_parallel(&cases, |(name, block)| {
        let program = Program {
            dir: package.path(),
            name,
            source: block,
            // A block without `main` is a part of a program: checked only.
            goal: if block.contains("fn main(") {
                Goal::Executable
            } else {
                Goal::Check
            },
            env: &[("CARGO_MANIFEST_DIR", package.text())],
            env_remove: &[],
            cwd: package.path(),
        };
        if program.goal == Goal::Executable {
            build_and_run_with(&program, respond_artifacts());
        } else {
            let output = run(&mut program.command_with(respond_artifacts()));
            assert!(
                output.status.success(),
                "{name} did not compile:\n{block}\n{}",
                String::from_utf8_lossy(&output.stderr)
            );
        }
    });
}
