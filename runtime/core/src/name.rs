//! The last component of an entry's path and a file name's extension.
//!
//! Both only slice the path the entry already carries. A name that held a `\` on disk
//! reached the tree with a `/` in its path, so its "name" here is the part after that
//! `/`, as the path reads.

/// The part of `path` after its last `/`: the whole path when it has none, and empty
/// for the root's empty path.
pub(crate) const fn name_of(path: &str) -> &str {
    let bytes = path.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' {
        start -= 1;
    }
    path.split_at(start).1
}

/// The part of `name` after its last `.`, or `None` when it has no `.` or its only `.`
/// is the first character, as in `.htaccess`. `archive.tar.gz` gives `gz`, `notes.`
/// gives an empty extension.
pub(crate) const fn extension_of(name: &str) -> Option<&str> {
    let bytes = name.as_bytes();
    let mut dot = bytes.len();
    while dot > 0 && bytes[dot - 1] != b'.' {
        dot -= 1;
    }
    // `dot` is one past the last `.`; 1 means the name starts with its only `.`.
    if dot <= 1 {
        return None;
    }
    Some(name.split_at(dot).1)
}

#[cfg(test)]
mod tests {
    use super::{extension_of, name_of};

    #[test]
    fn names_and_extensions() {
        let cases: &[(&str, &str, Option<&str>)] = &[
            ("", "", None),
            ("a", "a", None),
            ("css/site.css", "site.css", Some("css")),
            ("a/b/archive.tar.gz", "archive.tar.gz", Some("gz")),
            (".htaccess", ".htaccess", None),
            ("dir/.config.json", ".config.json", Some("json")),
            ("notes.", "notes.", Some("")),
            ("d.d/noext", "noext", None),
            ("fr/été.HTML", "été.HTML", Some("HTML")),
        ];
        for &(path, name, extension) in cases {
            assert_eq!(name_of(path), name, "name of {path:?}");
            assert_eq!(
                extension_of(name_of(path)),
                extension,
                "extension of {path:?}"
            );
        }
    }
}
