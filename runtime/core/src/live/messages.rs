//! The message each of the walk's rules ends a walk with, one function per
//! message, named as in the repository's `contract/walk_rules.txt`, which
//! holds their templates for this walk and the macro's alike. Each takes the
//! display forms of what it names.

use core::fmt::Display;

/// Rule 1: the root, links followed, is no directory.
pub(crate) fn not_a_directory(root: &str) -> String {
    format!("\"{root}\" is not a directory")
}

/// Rule 1: the root is longer than the system takes; `root_start` is what of
/// it the message quotes.
pub(crate) fn root_too_long(root_start: &str, length: usize, unit: &str, limit: usize) -> String {
    format!(
        "\"{root_start}...\" is not a directory: its path is {length} {unit} long, and the \
         system takes at most {limit}"
    )
}

/// Rule 2: the directory `dir` cannot be listed.
pub(crate) fn unlisted(dir: &str, error: &dyn Display) -> String {
    format!("Unable to read the entries in \"{dir}\": {error}")
}

/// Rule 3: `entry` is neither a directory nor a regular file, links followed.
pub(crate) fn neither_file_nor_directory(entry: &str) -> String {
    format!("\"{entry}\" is neither a file nor a directory")
}

/// Rule 4: the directory `child` is `ancestor`, which the walk is inside of.
pub(crate) fn leads_back(child: &str, ancestor: &str) -> String {
    format!("\"{child}\" leads back to \"{ancestor}\", a directory that contains it")
}

/// Rule 6: the contents of `file` cannot be read.
pub(crate) fn unreadable(file: &str, error: &dyn Display) -> String {
    format!("Unable to read \"{file}\": {error}")
}
