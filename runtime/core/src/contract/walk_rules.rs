//! `contract/walk_rules.txt` against live mode's message functions: each
//! template, its placeholders filled with sample values, is the message the
//! function of that name gives for them.

use super::read;
use crate::live::messages;

/// The sample value of each placeholder.
const SAMPLES: &[(&str, &str)] = &[
    ("root", "/srv/site"),
    ("root_start", "/srv/sit"),
    ("length", "5000"),
    ("unit", "bytes"),
    ("limit", "4095"),
    ("dir", "/srv/site/a"),
    ("error", "Sample error (os error 5)"),
    ("entry", "/srv/site/a/fifo"),
    ("child", "/srv/site/a/up"),
    ("ancestor", "/srv/site"),
    ("file", "/srv/site/a/f.txt"),
];

fn sample(name: &str) -> &'static str {
    SAMPLES.iter().find(|(key, _)| *key == name).unwrap().1
}

/// The rule and message of the function named `name`; nothing for a rule
/// that has no part at run time.
fn message(name: &str) -> Option<(&'static str, Option<String>)> {
    let error = sample("error");
    Some(match name {
        "not_a_directory" => ("1", Some(messages::not_a_directory(sample("root")))),
        "root_too_long" => (
            "1",
            Some(messages::root_too_long(
                sample("root_start"),
                5000,
                "bytes",
                4095,
            )),
        ),
        "unlisted" => ("2", Some(messages::unlisted(sample("dir"), &error))),
        "neither_file_nor_directory" => (
            "3",
            Some(messages::neither_file_nor_directory(sample("entry"))),
        ),
        "leads_back" => (
            "4",
            Some(messages::leads_back(sample("child"), sample("ancestor"))),
        ),
        // The macro makes each file's path absolute for `include_bytes!`; a
        // live walk reads files by the path it listed them by.
        "unresolved" => ("5", None),
        "unreadable" => ("6", Some(messages::unreadable(sample("file"), &error))),
        _ => return None,
    })
}

/// `template` with each `{placeholder}` replaced by its sample; an unknown
/// placeholder stays as it is, and so fails the comparison.
fn filled(template: &str) -> String {
    let mut out = template.to_string();
    for (name, value) in SAMPLES {
        out = out.replace(&format!("{{{name}}}"), value);
    }
    out
}

#[test]
fn walk_rules_and_their_messages() {
    let mut met = Vec::new();
    for line in read("walk_rules.txt") {
        assert!(
            line.fields.len() >= 3,
            "{}\n  takes a number, a name and a message",
            line.at()
        );
        let name = line.fields[1];
        let Some((rule, text)) = message(name) else {
            panic!("{}\n  names no message function of live mode", line.at());
        };
        assert_eq!(rule, line.fields[0], "{}", line.at());
        if let Some(text) = text {
            assert_eq!(text, filled(line.rest(2)), "{}", line.at());
        }
        met.push(name);
    }
    for name in [
        "not_a_directory",
        "root_too_long",
        "unlisted",
        "neither_file_nor_directory",
        "leads_back",
        "unresolved",
        "unreadable",
    ] {
        let times = met.iter().filter(|&&seen| seen == name).count();
        assert_eq!(
            times, 1,
            "{name} is on no line, or on several, of contract/walk_rules.txt"
        );
    }
}
