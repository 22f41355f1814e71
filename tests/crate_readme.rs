//! The packages' README (`runtime/README.md`, which all three name) is the
//! repository's README without its `<!-- repository -->` blocks: the clone's
//! dependency line, the commands and the links that hold only in a checkout.
//! Made, not written, so the two cannot drift; `TROVE_BLESS=1` remakes it.

use std::path::Path;

const OPEN: &str = "<!-- repository -->\n";
const CLOSE: &str = "<!-- /repository -->\n";

/// `readme` without its repository blocks, markers included.
fn without_repository_blocks(readme: &str) -> Result<String, String> {
    let mut kept = String::new();
    let mut rest = readme;
    while let Some(start) = rest.find(OPEN) {
        kept.push_str(&rest[..start]);
        let inside = &rest[start + OPEN.len()..];
        let end = inside
            .find(CLOSE)
            .ok_or_else(|| format!("a block opened at byte {start} is never closed"))?;
        if inside[..end].contains(OPEN) {
            return Err(format!("a block opened at byte {start} holds another"));
        }
        rest = &inside[end + CLOSE.len()..];
    }
    if rest.contains(CLOSE) {
        return Err("a block is closed that was never opened".into());
    }
    kept.push_str(rest);
    Ok(kept)
}

#[test]
fn the_packages_readme_is_the_repositorys_without_its_repository_blocks() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let readme = std::fs::read_to_string(root.join("README.md")).unwrap();
    let expected = without_repository_blocks(&readme).unwrap();
    let packaged = root.join("runtime/README.md");
    if std::env::var_os("TROVE_BLESS").is_some() {
        std::fs::write(&packaged, &expected).unwrap();
    }
    let actual = std::fs::read_to_string(&packaged).unwrap_or_default();
    assert!(
        actual == expected,
        "runtime/README.md is not README.md without its repository blocks; \
         remake it with `TROVE_BLESS=1 cargo test --offline -p trove-macros --test crate_readme`"
    );
}

#[test]
fn blocks_are_cut_with_their_markers_and_malformed_ones_refused() {
    let text = format!("a\n{OPEN}b\n{CLOSE}c\n{OPEN}d\n{CLOSE}");
    assert_eq!(without_repository_blocks(&text).unwrap(), "a\nc\n");
    assert!(without_repository_blocks(&format!("a\n{OPEN}b\n")).is_err());
    assert!(without_repository_blocks(&format!("a\n{CLOSE}")).is_err());
    assert!(without_repository_blocks(&format!("{OPEN}{OPEN}{CLOSE}{CLOSE}")).is_err());
}

/// The first `rust` block after `heading` in `text`.
fn first_rust_block_after<'t>(text: &'t str, heading: &str) -> &'t str {
    let section = &text[text.find(heading).expect("the heading")..];
    let start = section.find("```rust").expect("a rust block");
    let body = &section[start..];
    let body = &body[body.find('\n').unwrap() + 1..];
    &body[..body.find("```").expect("the block's end")]
}

#[test]
fn the_readmes_rebuild_recipe_is_the_manuals() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let readme = std::fs::read_to_string(root.join("README.md")).unwrap();
    let manual = std::fs::read_to_string(root.join("runtime/src/guide.md")).unwrap();
    let recipe = first_rust_block_after(&readme, "## Rebuilds");
    assert!(recipe.contains("rerun-if-changed"), "{recipe}");
    assert!(
        manual.contains(recipe),
        "the README's build.rs is not the manual's:\n{recipe}"
    );
}
