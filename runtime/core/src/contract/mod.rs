//! The reader of the repository's `contract/` files (linked into this
//! package as `contract/`): each line cut into its fields, as the folder's
//! README tells, with the file and line it came from, so that a failing
//! expectation names its line. The files are compiled in, so the tests read
//! them on every target, with or without a file system.

mod patterns;
#[cfg(feature = "live")]
mod trees;
#[cfg(feature = "live")]
mod walk_rules;

/// One line of a contract file that holds fields.
pub(crate) struct Line {
    file: &'static str,
    number: usize,
    text: &'static str,
    pub(crate) fields: Vec<&'static str>,
    starts: Vec<usize>,
}

impl Line {
    /// The text after the first `count` fields, as written, its surrounding
    /// spaces left out: "the rest of the line".
    #[cfg_attr(not(feature = "live"), allow(dead_code))]
    pub(crate) fn rest(&self, count: usize) -> &'static str {
        self.starts
            .get(count)
            .map_or("", |&start| self.text[start..].trim_end())
    }

    /// `contract/glob.txt:12: <the line>`, for a failure's message.
    pub(crate) fn at(&self) -> String {
        format!("{}:{}: {}", self.file, self.number, self.text)
    }
}

/// The text of the contract file `name`.
fn text(name: &str) -> &'static str {
    match name {
        "glob.txt" => include_str!("../../contract/glob.txt"),
        "filter.txt" => include_str!("../../contract/filter.txt"),
        "walk_rules.txt" => include_str!("../../contract/walk_rules.txt"),
        "trees.txt" => include_str!("../../contract/trees.txt"),
        _ => panic!("no contract file {name}"),
    }
}

/// The lines of the contract file `name` that hold fields, comments and
/// blank lines left out. A line with an unclosed quote panics, naming it.
pub(crate) fn read(name: &str) -> Vec<Line> {
    let file: &'static str = Box::leak(format!("contract/{name}").into_boxed_str());
    let mut lines = Vec::new();
    for (index, text) in self::text(name).lines().enumerate() {
        let mut line = Line {
            file,
            number: index + 1,
            text,
            fields: Vec::new(),
            starts: Vec::new(),
        };
        assert!(
            cut_fields(&mut line),
            "{}\n  a quote is not closed",
            line.at()
        );
        if !line.fields.is_empty() {
            lines.push(line);
        }
    }
    assert!(!lines.is_empty(), "{file} holds no line");
    lines
}

/// Cuts `line` into its fields; false where a quote is left open.
fn cut_fields(line: &mut Line) -> bool {
    let text = line.text;
    let is_space = |c: u8| c == b' ' || c == b'\t' || c == b'\r';
    let bytes = text.as_bytes();
    let mut at = 0;
    loop {
        while at < bytes.len() && is_space(bytes[at]) {
            at += 1;
        }
        if at == bytes.len() || bytes[at] == b'#' {
            return true;
        }
        line.starts.push(at);
        if bytes[at] == b'\'' {
            let Some(close) = text[at + 1..].find('\'') else {
                return false;
            };
            line.fields.push(&text[at + 1..at + 1 + close]);
            at += close + 2;
        } else {
            let end = bytes[at..]
                .iter()
                .position(|&c| is_space(c))
                .map_or(bytes.len(), |length| at + length);
            line.fields.push(&text[at..end]);
            at = end;
        }
    }
}
