//! `contract/trees.txt` against live mode: each tree made in a temporary
//! directory, each walk a live source's first snapshot, read back as its
//! listing, or its failure's message. Links, special files and names holding
//! `\` are made only where the standard library makes them (Unix); elsewhere
//! such a tree is walked where a lane made it from Unix and handed its place
//! (Windows under wine), and skipped otherwise, the skip reported. A user
//! whom permission bits do not stop (root) walks a tree with an unreadable
//! directory in a child run of this test that has given up the capabilities
//! that bypass them.

use std::fs;
use std::path::{Path, PathBuf};

use super::{read, Line};
use crate::test_support::{report_skip, scratch_path};
use crate::{Dir, DirEntry, Source};

const TEST: &str = "contract::trees::trees_and_their_walks";

/// One `walk` of a tree: its line, its patterns, and what it gives, a line
/// per entry (`dir a`, `file a/z`) or `fails MESSAGE`.
struct Walk {
    line: Line,
    exclude: Vec<&'static str>,
    include: Vec<&'static str>,
    outcome: Vec<String>,
}

struct Tree {
    line: Line,
    entries: Vec<Line>,
    walks: Vec<Walk>,
}

fn read_trees() -> Vec<Tree> {
    let mut trees: Vec<Tree> = Vec::new();
    for line in read("trees.txt") {
        let word = line.fields[0];
        if word == "tree" && line.fields.len() == 2 {
            trees.push(Tree {
                line,
                entries: Vec::new(),
                walks: Vec::new(),
            });
            continue;
        }
        let tree = trees
            .last_mut()
            .unwrap_or_else(|| panic!("{}\n  comes before the first tree", line.at()));
        if word == "walk" {
            let (mut exclude, mut include) = (Vec::new(), Vec::new());
            assert!(line.fields.len() % 2 == 1, "{}\n  takes pairs", line.at());
            for pair in line.fields[1..].chunks(2) {
                match pair[0] {
                    "exclude" => exclude.push(pair[1]),
                    "include" => include.push(pair[1]),
                    _ => panic!(
                        "{}\n  takes `exclude PATTERN` and `include PATTERN`",
                        line.at()
                    ),
                }
            }
            tree.walks.push(Walk {
                line,
                exclude,
                include,
                outcome: Vec::new(),
            });
        } else if let Some(walk) = tree.walks.last_mut() {
            walk.outcome.push(format!("{word} {}", line.rest(1)));
        } else {
            tree.entries.push(line);
        }
    }
    trees
}

/// Whether a tree is made as it says, and if not, why.
enum Made {
    Yes,
    /// Its unreadable directories are read all the same, by this process.
    #[cfg(unix)]
    Privileged,
    #[cfg(not(unix))]
    Not(String),
}

/// Names the one tree a child run walks.
#[cfg(unix)]
const CHILD_TREE: &str = "TROVE_CONTRACT_TREE";

/// Makes the entries of `tree` below `root`; the directories made
/// unreadable, to be made readable again.
fn make_tree(tree: &Tree, root: &Path, locked: &mut Vec<PathBuf>) -> Made {
    // Only Unix makes a directory unreadable.
    #[cfg(not(unix))]
    let _ = locked;
    fs::create_dir_all(root).unwrap();
    for line in &tree.entries {
        let fields = &line.fields;
        let path = root.join(fields.get(1).copied().unwrap_or(""));
        // Windows reads a `\` in a name as a separator.
        #[cfg(not(unix))]
        if fields.get(1).is_some_and(|path| path.contains('\\')) {
            return Made::Not("a name holding `\\` is made here on Unix only".into());
        }
        match (fields[0], fields.len()) {
            ("dir", 2) => fs::create_dir(&path).unwrap(),
            ("file", 2 | 3) => {
                fs::write(&path, fields.get(2).copied().unwrap_or("")).unwrap();
                // Where nothing tells that a writer closed a file, a version
                // younger than the settle time is left out of a first
                // snapshot; there, by its modified time alone, this one was
                // written long ago.
                #[cfg(not(unix))]
                fs::File::options()
                    .write(true)
                    .open(&path)
                    .and_then(|file| file.set_modified(std::time::UNIX_EPOCH))
                    .unwrap();
            }
            #[cfg(unix)]
            ("link", 3) => std::os::unix::fs::symlink(fields[2], &path).unwrap(),
            #[cfg(unix)]
            ("special", 2) => drop(std::os::unix::net::UnixListener::bind(&path).unwrap()),
            #[cfg(unix)]
            ("unlisted", 2) => {
                use std::os::unix::fs::PermissionsExt;
                fs::set_permissions(&path, fs::Permissions::from_mode(0o000)).unwrap();
                locked.push(path.clone());
                if fs::read_dir(&path).is_ok() {
                    return Made::Privileged;
                }
            }
            #[cfg(not(unix))]
            ("link", 3) | ("special", 2) | ("unlisted", 2) => {
                let what = match fields[0] {
                    "link" => "a symbolic link",
                    "special" => "a special file",
                    _ => "an unreadable directory",
                };
                return Made::Not(format!(
                    "{what} is made here by the standard library on Unix only"
                ));
            }
            _ => panic!("{}\n  is no entry of a tree", line.at()),
        }
    }
    Made::Yes
}

/// The entries of `dir` and all below it, in walk order.
fn listing_of(dir: &Dir<'_>, out: &mut Vec<String>) {
    for entry in dir.entries() {
        match entry {
            DirEntry::Dir(below) => {
                out.push(format!("dir {}", below.path()));
                listing_of(below, out);
            }
            DirEntry::File(file) => out.push(format!("file {}", file.path())),
        }
    }
}

/// Whether `message` is what `expected` (`fails MESSAGE`) says, `{root}`
/// being `root` and `{error}` any text.
fn message_is(expected: &str, message: &str, root: &str) -> bool {
    let pattern = expected["fails ".len()..].replace("{root}", root);
    match pattern.split_once("{error}") {
        None => pattern == message,
        Some((before, after)) => {
            message.len() > before.len() + after.len()
                && message.starts_with(before)
                && message.ends_with(after)
        }
    }
}

fn leak<T>(value: T) -> &'static T {
    Box::leak(Box::new(value))
}

fn walked(root: &'static str, walk: &Walk) -> Vec<String> {
    let source = Source::live_with_patterns((
        (root, root.as_bytes()),
        leak(walk.exclude.clone()),
        leak(walk.include.clone()),
    ));
    match source.snapshot() {
        Ok(snapshot) => {
            let mut listing = Vec::new();
            listing_of(snapshot.dir(), &mut listing);
            listing
        }
        Err(error) => vec![format!("fails {}", error.message())],
    }
}

/// Walks the tree `name` in a child run of this test that obeys permission
/// bits: root's, without the capabilities that bypass them (Linux's
/// `setpriv`); or why it cannot.
#[cfg(unix)]
fn walk_in_child(name: &str) -> Result<(), String> {
    let setpriv = |program: &std::ffi::OsStr, args: &[&str]| {
        let drop = "-dac_override,-dac_read_search";
        std::process::Command::new("setpriv")
            .arg(format!("--bounding-set={drop}"))
            .arg(format!("--inh-caps={drop}"))
            .arg(program)
            .args(args)
            .env(CHILD_TREE, name)
            .output()
    };
    let can_drop = setpriv("true".as_ref(), &[]);
    if !can_drop.is_ok_and(|ran| ran.status.success()) {
        return Err(
            "this user reads a directory whatever its permission bits say, and \
                    `setpriv` cannot take that from a child here"
                .into(),
        );
    }
    let test = std::env::current_exe().unwrap();
    let child = setpriv(test.as_os_str(), &[TEST, "--exact", "--nocapture"]).unwrap();
    assert!(
        child.status.success(),
        "the walk of tree {name} without the capabilities that bypass permission bits:\n{}{}",
        String::from_utf8_lossy(&child.stdout),
        String::from_utf8_lossy(&child.stderr)
    );
    Ok(())
}

/// Checks each walk of `tree`, made at `root`, against what it says.
fn check_walks(tree: &Tree, root: &'static str) {
    for walk in &tree.walks {
        let outcome = walked(root, walk);
        let expected = &walk.outcome;
        let same = match &expected[..] {
            [one] if one.starts_with("fails ") => {
                outcome.len() == 1
                    && outcome[0].starts_with("fails ")
                    && message_is(one, &outcome[0]["fails ".len()..], root)
            }
            _ => outcome == *expected,
        };
        assert!(
            same,
            "{}\n  of {}\n  expected:\n    {}\n  walked:\n    {}",
            walk.line.at(),
            tree.line.at(),
            expected.join("\n    "),
            outcome.join("\n    ")
        );
    }
}

/// The tree `name` as a lane made it from another side, where this one
/// cannot make it: below the directory `TROVE_CONTRACT_TREES` names
/// (`scripts/contract_trees.sh`; Unix links that wine shows as Windows'
/// own), if it made that tree.
#[cfg(not(unix))]
fn made_by_the_lane(name: &str) -> Option<&'static str> {
    let top = std::env::var("TROVE_CONTRACT_TREES").ok()?;
    assert!(
        Path::new(&top).is_dir(),
        "TROVE_CONTRACT_TREES names no directory: {top}"
    );
    let root = format!("{top}/{name}");
    Path::new(&root)
        .is_dir()
        .then(|| &*Box::leak(root.into_boxed_str()))
}

#[test]
fn trees_and_their_walks() {
    #[cfg(unix)]
    let child_tree = std::env::var(CHILD_TREE).ok();
    #[cfg(not(unix))]
    let child_tree: Option<String> = None;
    let top = scratch_path("trove-contract-trees");
    let _ = fs::remove_dir_all(&top);
    for tree in read_trees() {
        let name = tree.line.fields[1];
        if child_tree.as_ref().is_some_and(|child| child != name) {
            continue;
        }
        let root = top.join(name);
        let mut locked = Vec::new();
        let made = make_tree(&tree, &root, &mut locked);
        let shown: &'static str = Box::leak(root.to_str().unwrap().to_owned().into_boxed_str());
        match made {
            #[cfg(unix)]
            Made::Privileged if child_tree.is_some() => {
                panic!("tree {name}: a child that obeys permission bits reads every directory")
            }
            #[cfg(unix)]
            Made::Privileged => {
                if let Err(why) = walk_in_child(name) {
                    report_skip(TEST, &format!("tree {name}: {why}"));
                }
            }
            #[cfg(not(unix))]
            Made::Not(why) => match made_by_the_lane(name) {
                Some(made) => check_walks(&tree, made),
                None => report_skip(
                    TEST,
                    &format!("tree {name}: {why}, and no lane made it (TROVE_CONTRACT_TREES)"),
                ),
            },
            Made::Yes => check_walks(&tree, shown),
        }
        #[cfg(unix)]
        for path in locked {
            use std::os::unix::fs::PermissionsExt;
            fs::set_permissions(&path, fs::Permissions::from_mode(0o755)).unwrap();
        }
        #[cfg(not(unix))]
        let _ = locked;
    }
    let _ = fs::remove_dir_all(&top);
}
