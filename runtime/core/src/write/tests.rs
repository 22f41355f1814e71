use std::cell::{Cell, RefCell};
use std::collections::BTreeMap;
use std::rc::Rc;

use super::cursor::HELD;
use super::*;
use crate::File;

/// A directory that exists only in memory and counts how many of its kind are open.
struct Fake {
    path: String,
    open: Rc<Cell<usize>>,
    most_open: Rc<Cell<usize>>,
    files: Rc<RefCell<BTreeMap<String, Vec<u8>>>>,
}

impl Fake {
    fn root() -> Fake {
        let open = Rc::new(Cell::new(1));
        Fake {
            path: String::new(),
            most_open: Rc::new(Cell::new(1)),
            open,
            files: Rc::default(),
        }
    }

    fn join(&self, name: &str) -> String {
        match self.path.is_empty() {
            true => name.to_string(),
            false => format!("{}/{name}", self.path),
        }
    }
}

impl Drop for Fake {
    fn drop(&mut self) {
        self.open.set(self.open.get() - 1);
    }
}

impl DiskDir for Fake {
    fn subdir(&self, name: &str) -> io::Result<Fake> {
        self.open.set(self.open.get() + 1);
        self.most_open
            .set(self.most_open.get().max(self.open.get()));
        Ok(Fake {
            path: self.join(name),
            open: self.open.clone(),
            most_open: self.most_open.clone(),
            files: self.files.clone(),
        })
    }

    fn put_file(&self, name: &str, contents: &[u8]) -> io::Result<()> {
        let previous = self
            .files
            .borrow_mut()
            .insert(self.join(name), contents.to_vec());
        assert!(previous.is_none(), "{name} written twice");
        Ok(())
    }
}

fn leak<T>(value: T) -> &'static T {
    Box::leak(Box::new(value))
}

/// A chain of `depth` directories `d/d/…`, each holding a file `f` after its `d`, so the
/// writer goes all the way down before it climbs back writing the files.
fn chain(depth: usize) -> Dir<'static> {
    let mut below: &'static [DirEntry<'static>] = &[];
    for level in (0..depth).rev() {
        let path = vec!["d"; level].join("/");
        let file = |name: &str| leak(format!("{path}{}{name}", if level == 0 { "" } else { "/" }));
        let dir = Dir::new(file("d"), below);
        let entries = [
            DirEntry::Dir(dir),
            DirEntry::File(File::new(file("f"), b"x")),
        ];
        below = leak(entries);
    }
    Dir::new("", below)
}

#[test]
fn a_deep_tree_needs_few_open_directories_and_loses_no_file() {
    let depth = 3 * HELD + 5;
    let tree = chain(depth);
    let root = Fake::root();
    let (files, most_open) = (root.files.clone(), root.most_open.clone());
    write_entries(&tree, Cursor::new(Path::new("base"), root)).unwrap();
    let expected: BTreeMap<String, Vec<u8>> = tree
        .walk()
        .filter_map(DirEntry::as_file)
        .map(|file| (file.path().to_string(), b"x".to_vec()))
        .collect();
    assert_eq!(expected.len(), depth);
    assert_eq!(*files.borrow(), expected);
    // The base, the held levels, and the one being opened.
    assert!(most_open.get() <= HELD + 2, "{} open", most_open.get());
}

#[test]
fn the_path_based_writer_refuses_links_and_replaces_files() {
    let scratch = crate::test_support::scratch_path("trove-portable");
    let _ = std::fs::remove_dir_all(&scratch);
    let base = scratch.join("base");
    std::fs::create_dir_all(base.join("old")).unwrap();
    std::fs::write(base.join("f"), b"old").unwrap();
    static TREE: Dir = Dir::new(
        "",
        &[
            DirEntry::File(File::new("f", b"new")),
            DirEntry::Dir(Dir::new("old", &[DirEntry::File(File::new("old/g", b"g"))])),
        ],
    );
    let handle = portable::open_base(&base).unwrap();
    write_entries(&TREE, Cursor::new(&base, handle)).unwrap();
    assert_eq!(std::fs::read(base.join("f")).unwrap(), b"new");
    assert_eq!(std::fs::read(base.join("old/g")).unwrap(), b"g");

    #[cfg(unix)]
    {
        std::fs::remove_dir_all(base.join("old")).unwrap();
        std::os::unix::fs::symlink(&scratch, base.join("old")).unwrap();
        let handle = portable::open_base(&base).unwrap();
        let error = write_entries(&TREE, Cursor::new(&base, handle)).unwrap_err();
        assert_eq!(error.kind(), io::ErrorKind::NotADirectory, "{error}");
        assert!(error.to_string().contains("symbolic link"), "{error}");
        assert!(!scratch.join("g").exists());
    }
    let leftovers: Vec<_> = std::fs::read_dir(&base)
        .unwrap()
        .map(|entry| entry.unwrap().file_name())
        .filter(|name| name.to_string_lossy().starts_with(".trove-"))
        .collect();
    assert!(leftovers.is_empty(), "{leftovers:?}");
    std::fs::remove_dir_all(&scratch).unwrap();
}
