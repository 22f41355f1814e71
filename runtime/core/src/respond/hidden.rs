//! Which entries a responder leaves unserved by default: those with a name segment
//! that begins with `.` (`.env`, `.git/config`, `assets/.DS_Store`), which a site's
//! tree holds for its tools, not for its visitors. `.well-known/` at the top of the
//! served directory is the exception: the web's place for files that clients look
//! for by name (`/.well-known/security.txt`, ACME challenges).
//!
//! The rule is applied to the tree's own paths, once, when the responder is made: an
//! entry it hides is left out of the table, so every way a request can name it (an
//! escaped dot, a precompressed sibling, a directory's index, a fallback) finds
//! nothing, as for a file the tree does not hold.

/// The one directory whose name begins with `.` that is served, at the top.
const WELL_KNOWN: &str = ".well-known";

/// Whether the path `key` (relative to the served directory, segments joined by `/`)
/// has a segment that begins with `.`, other than a first segment `.well-known`.
pub(crate) fn is_hidden(key: &str) -> bool {
    let mut segments = key.split('/');
    let first_hidden = match segments.next() {
        Some(WELL_KNOWN) => false,
        Some(first) => first.starts_with('.'),
        None => false,
    };
    first_hidden || segments.any(|segment| segment.starts_with('.'))
}

#[cfg(test)]
mod tests {
    use super::is_hidden;

    #[test]
    fn a_dot_anywhere_hides_but_a_leading_well_known() {
        let cases = [
            (".env", true),
            (".git", true),
            (".git/config", true),
            ("assets/.DS_Store", true),
            ("a/.b/c.txt", true),
            (".well-known", false),
            (".well-known/security.txt", false),
            (".well-known/.hidden", true),
            ("a/.well-known/x", true),
            (".well-knownx/y", true),
            ("index.html", false),
            ("v1.2/app.js", false),
            ("a..b/c", false),
            ("", false),
        ];
        for (key, hidden) in cases {
            assert_eq!(is_hidden(key), hidden, "{key}");
        }
    }
}
