//! `contract/glob.txt` against `Dir::glob`'s matcher, and
//! `contract/filter.txt` against live mode's filter.

use super::{read, Line};
use crate::glob::{check, matches_path};
use crate::PatternError;

fn yes_no(answer: bool) -> &'static str {
    if answer {
        "yes"
    } else {
        "no"
    }
}

/// The fault that `checked` names as a line gives it (`unclosed-class 0`),
/// or `none`. The kind is the name of the error's fault, in words joined by
/// `-`, as its derived debug form spells it.
fn fault_text(checked: Result<(), PatternError>) -> String {
    let Err(error) = checked else {
        return "none".into();
    };
    let debug = format!("{error:?}");
    let name = debug
        .split("fault: ")
        .nth(1)
        .and_then(|rest| rest.split([' ', '}']).next())
        .unwrap_or(&debug);
    let mut kind = String::new();
    for c in name.chars() {
        if c.is_ascii_uppercase() && !kind.is_empty() {
            kind.push('-');
        }
        kind.push(c.to_ascii_lowercase());
    }
    format!("{kind} {}", error.position())
}

/// A malformed pattern's line, `checked` as its file reads patterns: the
/// fields from `at` are `error`, the kind and the byte.
fn expect_fault(line: &Line, checked: Result<(), PatternError>, at: usize) {
    assert_eq!(
        fault_text(checked),
        format!("{} {}", line.fields[at + 1], line.fields[at + 2]),
        "{}",
        line.at()
    );
}

#[test]
fn glob_patterns_against_paths() {
    for line in read("glob.txt") {
        let [pattern, path, matches, below] = line.fields[..] else {
            panic!("{}\n  takes four fields", line.at());
        };
        if path == "error" {
            expect_fault(&line, check(pattern), 1);
            continue;
        }
        assert_eq!(fault_text(check(pattern)), "none", "{}", line.at());
        assert_eq!(
            yes_no(matches_path(pattern, path)),
            matches,
            "{}",
            line.at()
        );
        #[cfg(feature = "live")]
        if below != "-" {
            let answer = crate::glob::may_match_below(pattern, path);
            assert_eq!(yes_no(answer), below, "{}", line.at());
        }
        // The question of what may lie below a directory is live mode's.
        #[cfg(not(feature = "live"))]
        let _ = below;
    }
}

#[cfg(feature = "live")]
#[test]
fn filter_patterns_against_entries() {
    use crate::live::patterns::{check_filter, Fate, Patterns};
    for line in read("filter.txt") {
        let fields = &line.fields;
        assert!(
            fields.len() == 5 && (fields[0] == "exclude" || fields[0] == "include"),
            "{}\n  takes five fields, the first exclude or include",
            line.at()
        );
        let pattern = fields[1];
        if fields[2] == "error" {
            expect_fault(&line, check_filter(pattern), 2);
            continue;
        }
        assert_eq!(fault_text(check_filter(pattern)), "none", "{}", line.at());
        let one: &'static [&'static str] = Box::leak(vec![pattern].into_boxed_slice());
        let patterns = if fields[0] == "exclude" {
            Patterns::new(one, &[])
        } else {
            Patterns::new(&[], one)
        };
        let fate = match patterns.fate(fields[2], fields[3] == "dir", false) {
            Fate::Left => "left",
            Fate::Walked => "walked",
            Fate::Kept => "embedded",
        };
        assert_eq!(fate, fields[4], "{}", line.at());
    }
}
