//! How a live tree that cannot be read is shown while the last good version is
//! served: the message with what to do about it, as a header value, as a notice
//! on HTML pages, and in the server's log.

use std::string::String;

/// Why the tree on disk is not the one answered from, in the forms it is shown in.
#[derive(Debug, PartialEq, Eq)]
pub(crate) struct Failure {
    /// The macro's message for the tree (or why the options cannot be honoured).
    pub(crate) message: String,
    /// The message as a header value: visible ASCII and spaces only.
    pub(crate) header: String,
    /// What the developer can do about it.
    pub(crate) advice: String,
}

impl Failure {
    pub(crate) fn new(message: &str) -> Failure {
        Failure {
            message: message.into(),
            header: header_text(message),
            advice: advice(message),
        }
    }

    /// The notice an HTML page carries, fixed at the top of the window by the
    /// style sheet it links below `base` (the served root as a URL path): no
    /// inline style, which a page's Content-Security-Policy may refuse.
    #[cfg(feature = "live")]
    pub(crate) fn html_notice(&self, base: &str) -> String {
        let mut notice = std::format!(
            "<div id=\"trove-live-failure\" role=\"alert\"><link rel=\"stylesheet\" \
             href=\"{base}{}\" data-trove-live>trove: ",
            super::live_reload::NOTICE_STYLE_PATH
        );
        push_escaped(&mut notice, &self.message);
        notice.push('\n');
        push_escaped(&mut notice, &self.advice);
        notice.push_str("</div>");
        notice
    }
}

/// What a [`SourceResponder`](super::SourceResponder) does by default when its tree
/// starts failing, fails differently, or can be read again: a line or two on
/// standard error, where a development server's log goes.
pub(crate) fn log_to_stderr(failure: Option<&str>) {
    match failure {
        Some(failure) => failure
            .lines()
            .for_each(|line| std::eprintln!("trove: {line}")),
        None => std::eprintln!("trove: the tree can be read again and is served as it is"),
    }
}

/// The text the log hook gets for `failure`: the message, then the advice.
pub(crate) fn log_text(failure: &Failure) -> String {
    std::format!("{}\n{}", failure.message, failure.advice)
}

/// A kind of editor's dropping: a test of a name, the exclude pattern that leaves
/// such names out at any depth, and what it is.
type Dropping = (fn(&str) -> bool, &'static str, &'static str);

/// Editors' droppings: names that come and go as an editor saves, of which a
/// lock link makes a tree unreadable while it exists.
const DROPPINGS: [Dropping; 4] = [
    (
        |name| name.starts_with(".#"),
        ".#*",
        "an editor's lock link (emacs keeps one while a buffer is unsaved)",
    ),
    (
        |name| name.starts_with('#') && name.ends_with('#'),
        "#*#",
        "an editor's auto-save file",
    ),
    (|name| name.ends_with('~'), "*~", "an editor's backup file"),
    (
        |name| name == "4913",
        "4913",
        "the file vim writes to test a directory",
    ),
];

/// Whether `name` is one of an editor's droppings: a page loads none of them.
#[cfg(feature = "live")]
pub(crate) fn is_dropping(name: &str) -> bool {
    DROPPINGS.iter().any(|(test, _, _)| test(name))
}

/// What to do about `message`: for an entry that is neither a file nor a
/// directory, the exclude pattern that leaves it out.
fn advice(message: &str) -> String {
    const SERVED: &str = "The last version read whole is served until then.";
    let Some(name) = refused_name(message) else {
        return std::format!("Mend the tree on disk. {SERVED}");
    };
    match DROPPINGS.iter().find(|(test, _, _)| test(name)) {
        Some((_, pattern, what)) => std::format!(
            "It looks like {what}: add \"{pattern}\" to the exclude patterns of \
             trove::source! to leave such files out. {SERVED}"
        ),
        None => std::format!(
            "Remove it, make it a file or a directory, or add \"{}\" to the exclude \
             patterns of trove::source!. {SERVED}",
            escaped_pattern(name)
        ),
    }
}

/// The last name of the entry that `message` refuses as neither a file nor a
/// directory.
fn refused_name(message: &str) -> Option<&str> {
    let path = message
        .strip_prefix('"')?
        .strip_suffix("\" is neither a file nor a directory")?;
    path.rsplit(['/', '\\']).next()
}

/// `name` as a pattern that matches only it: the pattern language's special
/// characters escaped.
fn escaped_pattern(name: &str) -> String {
    let mut pattern = String::new();
    for c in name.chars() {
        if matches!(c, '*' | '?' | '[' | ']' | '{' | '}' | ',' | '\\' | '!') {
            pattern.push('\\');
        }
        pattern.push(c);
    }
    pattern
}

/// `message` with every character but visible ASCII and the space written as a
/// `\u{..}` escape, so that it can be a header value.
fn header_text(message: &str) -> String {
    let mut text = String::new();
    for c in message.chars() {
        if c == ' ' || c.is_ascii_graphic() {
            text.push(c);
        } else {
            text.extend(c.escape_unicode());
        }
    }
    text
}

/// Appends `text` to `html` with the characters that HTML gives a meaning escaped.
#[cfg(feature = "live")]
fn push_escaped(html: &mut String, text: &str) {
    for c in text.chars() {
        match c {
            '&' => html.push_str("&amp;"),
            '<' => html.push_str("&lt;"),
            '>' => html.push_str("&gt;"),
            '"' => html.push_str("&quot;"),
            '\'' => html.push_str("&#39;"),
            c => html.push(c),
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_advice_names_the_pattern_that_leaves_the_entry_out() {
        let cases = [
            (
                "\"/w/site/css/.#app.css\" is neither a file nor a directory",
                "\".#*\"",
            ),
            (
                "\"/w/site/#notes.md#\" is neither a file nor a directory",
                "\"#*#\"",
            ),
            (
                "\"/w/site/4913\" is neither a file nor a directory",
                "\"4913\"",
            ),
            (
                "\"/w/site/a[1]*\" is neither a file nor a directory",
                "\"a\\[1\\]\\*\"",
            ),
            (
                "Unable to read the entries in \"/w/site\": denied",
                "Mend the tree",
            ),
        ];
        for (message, expected) in cases {
            let advice = advice(message);
            assert!(advice.contains(expected), "{message}: {advice}");
            assert!(advice.ends_with("served until then."), "{advice}");
        }
    }

    #[test]
    fn a_header_value_holds_visible_ascii_only() {
        assert_eq!(
            header_text("\"/w/é\nx\" is neither"),
            "\"/w/\\u{e9}\\u{a}x\" is neither"
        );
    }

    #[test]
    #[cfg(feature = "live")]
    fn the_notice_escapes_the_message() {
        let notice = Failure::new("\"/w/<b>&\" is neither a file nor a directory").html_notice("/");
        assert!(
            notice.contains("&quot;/w/&lt;b&gt;&amp;&quot; is neither"),
            "{notice}"
        );
        assert!(!notice.contains("<b>"));
    }
}
