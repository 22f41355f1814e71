//! The patterns' matcher and its check: the runtime's side of the macro's own
//! (`src/base/glob.cpp`), built the same way and giving the same answers, so that a
//! change to one is a change to both.
//!
//! A pattern is split at every `/` into components, and so is a path; a component
//! `**` stands for any number of whole path components, zero included, and any other
//! pattern component matches exactly one path component. Both levels match the same
//! way: a star takes the fewest items it can, and on a mismatch the last star seen
//! takes one more and matching resumes after it. A later star can take whatever an
//! earlier one could, so going back to the last star is enough; the match costs at most
//! the product of the two lengths, allocates nothing and never recurses.
//!
//! A component with brace groups (`*.{png,svg}`) is matched once per way of picking
//! one alternative from each group, until one matches: the picks are the digits of a
//! number counted up from zero, so no expansion is ever written out. The check keeps
//! those ways to [`MAX_COMBINATIONS`], which bounds the passes.

use core::str::Chars;

use super::{Fault, PatternError};
use crate::name::name_of;

/// The most ways one component may pick an alternative from each of its brace groups:
/// the matcher tries each way in turn, so a pattern such as twenty groups of two would
/// otherwise take a million passes over every name, and even this many make a component
/// up to that many times slower than one without groups.
pub(super) const MAX_COMBINATIONS: usize = 64;

/// Finds the first malformed piece of `pattern`, reading it as the matcher does.
pub(crate) fn check(pattern: &str) -> Result<(), PatternError> {
    let mut rest = pattern.chars();
    let at = |rest: &Chars<'_>| pattern.len() - rest.as_str().len();
    // Where the brace group being read opened.
    let mut open_brace = None;
    // Alternatives of the group being read so far, and the combinations of the groups
    // closed in this component.
    let mut group_size: usize = 0;
    let mut combinations: usize = 1;
    loop {
        let start = at(&rest);
        let fault = match rest.next() {
            None => match open_brace {
                None => return Ok(()),
                Some(_) => Fault::UnclosedBrace,
            },
            Some('\\') => match rest.next() {
                None | Some('/') => Fault::DanglingEscape,
                Some(_) => continue,
            },
            Some('[') => match class_contains(&mut rest, '/') {
                Ok(_) => continue,
                Err(ClassFault::Unclosed) => Fault::UnclosedClass,
                Err(ClassFault::Reversed { rest_len }) => {
                    return Err(PatternError {
                        position: pattern.len() - rest_len,
                        fault: Fault::ReversedRange,
                    })
                }
            },
            Some('{') if open_brace.is_some() => Fault::NestedBrace,
            Some('{') => {
                open_brace = Some(start);
                group_size = 1;
                continue;
            }
            Some(',') if open_brace.is_some() => {
                group_size += 1;
                continue;
            }
            Some('}') if open_brace.is_some() => {
                combinations = combinations.saturating_mul(group_size);
                if combinations <= MAX_COMBINATIONS {
                    open_brace = None;
                    continue;
                }
                Fault::TooManyCombinations
            }
            Some('/') if open_brace.is_some() => Fault::UnclosedBrace,
            Some('/') => {
                combinations = 1;
                continue;
            }
            Some(_) => continue,
        };
        let position = match fault {
            Fault::UnclosedBrace | Fault::TooManyCombinations => open_brace.unwrap_or(start),
            _ => start,
        };
        return Err(PatternError { position, fault });
    }
}

/// Whether `path` matches the whole of `pattern`, component by component.
pub(crate) fn matches_path(pattern: &str, path: &str) -> bool {
    // Unless the pattern ends in `**`, its last component can only match the path's
    // last one; most entries fail right there, without the search below.
    let last_pattern = name_of(pattern);
    if last_pattern != "**" && !matches_name(last_pattern, name_of(path)) {
        return false;
    }
    matches_with_stars(
        Components(Some(pattern)),
        Components(Some(path)),
        |component| *component == "**",
        |component, _, name| matches_name(component, name),
    )
}

/// Whether some path below the directory at `directory` (not the root) may match
/// `pattern`: false only when none can, which lets a walk leave such a directory
/// unread. The macro's walk asks the same question of its own matcher.
#[cfg(feature = "live")]
pub(crate) fn may_match_below(pattern: &str, directory: &str) -> bool {
    let mut pieces = Components(Some(pattern));
    let mut names = Components(Some(directory));
    loop {
        let name = names.next();
        let piece = pieces.next();
        match (name, piece) {
            // The directory's own components all matched: what is below it needs
            // at least one more.
            (None, piece) => return piece.is_some(),
            (Some(_), None) => return false,
            // `**` can take the rest of the directory, and anything below it.
            (Some(_), Some("**")) => return true,
            (Some(name), Some(piece)) => {
                if !matches_name(piece, name) {
                    return false;
                }
            }
        }
    }
}

/// Whether one path component `name` matches one pattern component holding no `/`.
fn matches_name(pattern: &str, name: &str) -> bool {
    if !pattern
        .bytes()
        .any(|byte| matches!(byte, b'*' | b'?' | b'[' | b'\\' | b'{'))
    {
        return pattern == name;
    }
    if !pattern.contains('{') {
        return matches_with_stars(
            pattern.chars(),
            name.chars(),
            |token| *token == '*',
            token_matches,
        );
    }
    let matches_one = |expansion: Expansion<'_>| {
        matches_with_stars(
            expansion,
            name.chars(),
            |token| *token == '*',
            |token, rest, c| token_matches(token, &mut rest.rest, c),
        )
    };
    // Picks past the count would repeat the first ones; the check keeps the count to
    // `MAX_COMBINATIONS`.
    (0..expansions(pattern)).any(|choice| matches_one(Expansion::new(pattern, choice)))
}

/// How many ways there are to pick one alternative from each brace group of a
/// well-formed pattern component: the product of their sizes, 1 without groups.
fn expansions(component: &str) -> usize {
    let mut rest = component.chars();
    let mut total: usize = 1;
    while let Some(c) = rest.next() {
        match c {
            '\\' => {
                rest.next();
            }
            '[' => skip_class(&mut rest),
            '{' => total = total.saturating_mul(alternatives(rest.clone())),
            _ => {}
        }
    }
    total
}

/// The pattern component with one alternative picked from each brace group: the
/// group met first takes the lowest digit of `choice`, in the base of its size.
#[derive(Clone)]
struct Expansion<'p> {
    rest: Chars<'p>,
    choice: usize,
    in_group: bool,
}

impl<'p> Expansion<'p> {
    fn new(component: &'p str, choice: usize) -> Expansion<'p> {
        Expansion {
            rest: component.chars(),
            choice,
            in_group: false,
        }
    }
}

impl Iterator for Expansion<'_> {
    type Item = char;

    /// The next token's first character; `\` and `[` leave the rest of their token
    /// to [`token_matches`], which reads it from `rest`.
    fn next(&mut self) -> Option<char> {
        loop {
            match self.rest.next()? {
                '{' => {
                    let count = alternatives(self.rest.clone());
                    for _ in 0..self.choice % count {
                        skip_alternative(&mut self.rest);
                    }
                    self.choice /= count;
                    self.in_group = true;
                }
                ',' if self.in_group => {
                    while skip_alternative(&mut self.rest) == Some(',') {}
                    self.in_group = false;
                }
                '}' if self.in_group => self.in_group = false,
                c => return Some(c),
            }
        }
    }
}

/// How many alternatives the brace group that `rest` starts just inside of holds.
fn alternatives(mut rest: Chars<'_>) -> usize {
    let mut count = 1;
    while skip_alternative(&mut rest) == Some(',') {
        count += 1;
    }
    count
}

/// Moves `rest` past the end of the alternative it is in and tells what ended it:
/// `,` before another one, `}` at the end of the group.
fn skip_alternative(rest: &mut Chars<'_>) -> Option<char> {
    loop {
        match rest.next()? {
            '\\' => {
                rest.next();
            }
            '[' => skip_class(rest),
            end @ (',' | '}') => return Some(end),
            _ => {}
        }
    }
}

/// Moves `rest`, just past a `[`, past the class's `]`.
fn skip_class(rest: &mut Chars<'_>) {
    let _ = class_contains(rest, '/');
}

/// Whether all of `subject` matches all of `pattern`, where an item of `pattern` that
/// `is_star` matches any run of items and `one(item, rest_of_pattern, subject_item)`
/// tells whether the pattern piece starting with `item` (which may consume more of the
/// pattern) matches one subject item.
fn matches_with_stars<P, S>(
    mut pattern: P,
    mut subject: S,
    is_star: impl Fn(&P::Item) -> bool,
    mut one: impl FnMut(P::Item, &mut P, S::Item) -> bool,
) -> bool
where
    P: Iterator + Clone,
    S: Iterator + Clone,
{
    // After the last star: the pattern just past it and where its match ends so far.
    let mut retry: Option<(P, S)> = None;
    loop {
        let matched = match pattern.next() {
            Some(item) if is_star(&item) => {
                if pattern.clone().next().is_none() {
                    // A star at the end takes whatever is left.
                    return true;
                }
                retry = Some((pattern.clone(), subject.clone()));
                continue;
            }
            Some(item) => subject
                .next()
                .is_some_and(|next| one(item, &mut pattern, next)),
            None if subject.next().is_none() => return true,
            None => false,
        };
        if matched {
            continue;
        }
        let Some((after, taken)) = &mut retry else {
            return false;
        };
        if taken.next().is_none() {
            return false;
        }
        pattern = after.clone();
        subject = taken.clone();
    }
}

/// The `/`-separated components of a path or a pattern. Matching steps through and
/// copies these for every entry; a plain byte scan over short components does that
/// several times faster than `str::split`.
#[derive(Clone, Copy)]
struct Components<'a>(Option<&'a str>);

impl<'a> Iterator for Components<'a> {
    type Item = &'a str;

    fn next(&mut self) -> Option<&'a str> {
        let rest = self.0?;
        match rest.bytes().position(|byte| byte == b'/') {
            Some(slash) => {
                self.0 = Some(&rest[slash + 1..]);
                Some(&rest[..slash])
            }
            None => {
                self.0 = None;
                Some(rest)
            }
        }
    }
}

/// Whether the pattern token that starts with `first` (and goes on in `rest`, which it
/// consumes) matches the character `c`.
fn token_matches(first: char, rest: &mut Chars<'_>, c: char) -> bool {
    match first {
        '?' => true,
        '\\' => rest.next() == Some(c),
        '[' => class_contains(rest, c).unwrap_or(false),
        literal => literal == c,
    }
}

enum ClassFault {
    Unclosed,
    /// A range whose end is below its start; `rest_len` is the length of the pattern
    /// from the range's first character on.
    Reversed {
        rest_len: usize,
    },
}

/// Reads a class from just past its `[` through its `]` and tells whether it holds `c`.
///
/// A leading `!` or `^` negates the class; a `]` right after `[` (or the negation) is a
/// member, not the end; `a-z` is a range unless the `-` comes last; `\` takes the next
/// character as a member. A `/` ends the component, so it cannot be in a class.
fn class_contains(rest: &mut Chars<'_>, c: char) -> Result<bool, ClassFault> {
    let negated = matches!(rest.clone().next(), Some('!' | '^'));
    if negated {
        rest.next();
    }
    let mut found = false;
    let mut first = true;
    loop {
        let rest_len = rest.as_str().len();
        let low = match class_char(rest)? {
            Some((']', false)) if !first => return Ok(found != negated),
            Some((low, _)) => low,
            None => return Err(ClassFault::Unclosed),
        };
        first = false;
        let mut ahead = rest.clone();
        let high = if ahead.next() == Some('-') && !matches!(ahead.clone().next(), Some(']')) {
            let (high, _) = class_char(&mut ahead)?.ok_or(ClassFault::Unclosed)?;
            if high < low {
                return Err(ClassFault::Reversed { rest_len });
            }
            *rest = ahead;
            high
        } else {
            low
        };
        found |= (low..=high).contains(&c);
    }
}

/// The next member character of a class and whether it was escaped; `None` at the end
/// of the component.
fn class_char(rest: &mut Chars<'_>) -> Result<Option<(char, bool)>, ClassFault> {
    match rest.next() {
        None | Some('/') => Ok(None),
        Some('\\') => match rest.next() {
            None | Some('/') => Err(ClassFault::Unclosed),
            Some(escaped) => Ok(Some((escaped, true))),
        },
        Some(other) => Ok(Some((other, false))),
    }
}

#[cfg(test)]
mod tests {
    use super::{check, matches_path, Fault, PatternError};

    #[test]
    fn patterns_against_paths() {
        // pattern, path, whether it matches
        let cases: &[(&str, &str, bool)] = &[
            ("index.html", "index.html", true),
            ("index.html", "index.htm", false),
            ("index", "index.html", false),
            ("*.css", "site.css", true),
            ("*.css", "css/site.css", false),
            ("*", ".hidden", true),
            ("*", "", true),
            ("a*b*c", "abxbyc", true),
            ("a*b*c", "abxbyd", false),
            ("*a*a", "aaaaaaaaab", false),
            ("?.txt", "a.txt", true),
            ("?.txt", "ab.txt", false),
            ("?", "/", false),
            ("css/*", "css/site.css", true),
            ("css/*", "css", false),
            ("css/*", "css/sub/x.css", false),
            // `**` at the start, in the middle and at the end
            ("**/*.css", "site.css", true),
            ("**/*.css", "css/site.css", true),
            ("**/*.css", "a/b/c/site.css", true),
            ("**/*.css", "a/b/c/site.js", false),
            ("a/**/z", "a/z", true),
            ("a/**/z", "a/b/c/z", true),
            ("a/**/z", "a/b/c/z/y", false),
            ("a/**/z", "b/a/z", false),
            ("img/**", "img", true),
            ("img/**", "img/x/y.png", true),
            ("img/**", "images/x", false),
            ("**", "anything/at/all", true),
            ("**/b/**/d", "a/b/c/b/d", true),
            ("**/b/**/d", "a/b/c/b/e", false),
            ("a/**/**/z", "a/z", true),
            // `**` inside a component is two stars
            ("a**", "abc", true),
            ("a**", "a/bc", false),
            // classes
            ("[abc].js", "b.js", true),
            ("[abc].js", "d.js", false),
            ("[a-z]1", "q1", true),
            ("[a-z]1", "Q1", false),
            ("[!a-z]1", "Q1", true),
            ("[^a-z]1", "q1", false),
            ("[]]", "]", true),
            ("[!]]", "]", false),
            ("[a-]", "-", true),
            ("[-a]", "-", true),
            ("[a\\]]", "]", true),
            ("[é-ë]", "ê", true),
            ("x[0-9][0-9]", "x42", true),
            ("x[0-9][0-9]", "x4", false),
            // escapes
            ("\\*", "*", true),
            ("\\*", "a", false),
            ("\\[x]", "[x]", true),
            ("\\?", "a", false),
            // non-ASCII names: `?` is one character, not one byte
            ("?t?", "été", true),
            ("docs/*.md", "docs/日本語.md", true),
            ("??", "日", false),
            // brace alternatives
            ("*.{svg,png}", "a.png", true),
            ("*.{svg,png}", "a.svg", true),
            ("*.{svg,png}", "a.gif", false),
            ("*.{svg,png}", "a.svgpng", false),
            ("{a,b}{c,d}", "bd", true),
            ("{a,b}{c,d}", "ac", true),
            ("{a,b}{c,d}", "ab", false),
            ("x{,.min}.js", "x.js", true),
            ("x{,.min}.js", "x.min.js", true),
            ("x{,.min}.js", "x.max.js", false),
            ("{css,js}/*", "js/app.js", true),
            ("{css,js}/*", "img/a.png", false),
            ("**/*.{js,css}", "a/b/c.css", true),
            ("{a*,*b}", "xb", true),
            ("{a*,*b}", "ax", true),
            ("{a*,*b}", "xa", false),
            ("{*.js,*.css}", "site.css", true),
            ("{é,ü}?", "üx", true),
            ("{?,??}", "日本", true),
            ("a{}b", "ab", true),
            // escapes and classes inside and around groups
            ("\\{a,b}", "{a,b}", true),
            ("\\{a,b}", "a", false),
            ("{a\\,b,c}", "a,b", true),
            ("{a\\,b,c}", "b", false),
            ("{a\\}b,c}", "a}b", true),
            ("{[,}],x}", ",", true),
            ("{[,}],x}", "}", true),
            ("{[,}],x}", "x", true),
            ("[{]", "{", true),
            ("a}", "a}", true),
            ("a,b", "a,b", true),
            // nothing matches an empty or rooted pattern
            ("", "a", false),
            ("/a", "a", false),
            ("a/", "a", false),
        ];
        for &(pattern, path, expected) in cases {
            assert!(check(pattern).is_ok(), "{pattern:?} is well formed");
            assert_eq!(
                matches_path(pattern, path),
                expected,
                "{pattern:?} against {path:?}"
            );
        }
    }

    /// Plain recursion over every way a star can split its subject and every
    /// alternative of a brace group.
    fn reference(pattern: &[&str], path: &[&str]) -> bool {
        fn chars(pattern: &[char], name: &[char]) -> bool {
            match pattern.split_first() {
                None => name.is_empty(),
                Some(('*', rest)) => (0..=name.len()).any(|taken| chars(rest, &name[taken..])),
                Some((&token, rest)) => name
                    .split_first()
                    .is_some_and(|(&c, tail)| (token == '?' || token == c) && chars(rest, tail)),
            }
        }
        match pattern.split_first() {
            None => path.is_empty(),
            Some((&"**", rest)) => (0..=path.len()).any(|taken| reference(rest, &path[taken..])),
            // A brace group stands for each of its alternatives within the component.
            Some((component, rest)) => path.split_first().is_some_and(|(first, tail)| {
                let split = |text: &str| text.chars().collect::<Vec<_>>();
                expand_braces(component)
                    .iter()
                    .any(|expanded| chars(&split(expanded), &split(first)))
                    && reference(rest, tail)
            }),
        }
    }

    /// Every pattern that `pattern`'s brace groups (none nested) stand for.
    fn expand_braces(pattern: &str) -> Vec<String> {
        let Some(open) = pattern.find('{') else {
            return vec![pattern.to_owned()];
        };
        let close = open + pattern[open..].find('}').unwrap();
        pattern[open + 1..close]
            .split(',')
            .flat_map(|alternative| {
                let rest = format!("{alternative}{}", &pattern[close + 1..]);
                expand_braces(&rest)
                    .into_iter()
                    .map(|tail| format!("{}{tail}", &pattern[..open]))
                    .collect::<Vec<_>>()
            })
            .collect()
    }

    #[test]
    fn stars_and_braces_agree_with_a_plain_recursive_matcher() {
        let mut state = 0x9e37_79b9_7f4a_7c15_u64;
        let mut next = |below: usize| {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            (state % below as u64) as usize
        };
        let mut matched = 0;
        for _ in 0..20_000 {
            let pattern: String = (0..1 + next(8))
                .map(|_| {
                    [
                        "a", "é", "*", "?", "/", "**", "/**/", "*/", "{a,é*}", "{,?a}",
                    ][next(10)]
                })
                .collect();
            let path: Vec<String> = (0..1 + next(4))
                .map(|_| (0..1 + next(3)).map(|_| ["a", "é"][next(2)]).collect())
                .collect();
            let path = path.join("/");
            let components: Vec<&str> = path.split('/').collect();
            let pieces: Vec<&str> = pattern.split('/').collect();
            let expected = reference(&pieces, &components);
            assert_eq!(
                matches_path(&pattern, &path),
                expected,
                "{pattern:?} against {path:?}"
            );
            matched += usize::from(expected);
        }
        // Both outcomes are common enough to be tested.
        assert!(
            (1_000..19_000).contains(&matched),
            "{matched} of 20,000 matched"
        );
    }

    #[test]
    fn brace_groups_are_bounded_per_component() {
        let groups = "{a,b}".repeat(6);
        // 64 combinations in each component is the most, and matches as ever.
        let pattern = format!("{groups}/{groups}");
        assert!(check(&pattern).is_ok());
        assert!(matches_path(&pattern, "ababab/bbbaaa"));
        assert!(!matches_path(&pattern, "ababab/bbbaac"));
        let error = check(&format!("{pattern}{{,x}}")).unwrap_err();
        assert_eq!(error.position(), pattern.len());
        assert_eq!(
            error.to_string(),
            format!(
                "`{{` at byte {} of the pattern brings its component to more than 64 \
                 combinations of alternatives",
                pattern.len()
            )
        );
        // Counts far past the limit neither overflow nor take long: a group of 4097
        // alternatives, and dozens of groups (the product of their sizes is past any
        // integer).
        let commas = ",".repeat(4096);
        assert_eq!(
            check(&format!("{{{commas}}}{{{commas}}}")).map_err(|e| e.position()),
            Err(0)
        );
        let many = "{a,b,c}".repeat(60);
        assert_eq!(check(&many).map_err(|e| e.position()), Err(3 * 7));
    }

    #[test]
    fn malformed_patterns_name_the_first_fault() {
        let cases: &[(&str, usize, Fault)] = &[
            ("[", 0, Fault::UnclosedClass),
            ("a/[abc", 2, Fault::UnclosedClass),
            ("[]", 0, Fault::UnclosedClass),
            ("[a/b]", 0, Fault::UnclosedClass),
            ("[a\\", 0, Fault::UnclosedClass),
            ("ok/[x]/[", 7, Fault::UnclosedClass),
            ("a\\", 1, Fault::DanglingEscape),
            ("a\\/b", 1, Fault::DanglingEscape),
            ("x[z-a]", 2, Fault::ReversedRange),
            ("é[ab][é-a]", 7, Fault::ReversedRange),
            ("{a,b", 0, Fault::UnclosedBrace),
            ("*.{svg,png", 2, Fault::UnclosedBrace),
            ("x/{a,b/c}", 2, Fault::UnclosedBrace),
            ("[{]{", 3, Fault::UnclosedBrace),
            ("{a,{b}}", 3, Fault::NestedBrace),
            ("{a\\", 2, Fault::DanglingEscape),
            ("{[a,b}", 1, Fault::UnclosedClass),
            // 2⁷ combinations in the second component, past the limit at the seventh group
            (
                "x/{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}",
                32,
                Fault::TooManyCombinations,
            ),
            (
                "{a,b,c,d}{a,b,c,d}{a,b,c,d}{a,b}",
                27,
                Fault::TooManyCombinations,
            ),
        ];
        for &(pattern, position, fault) in cases {
            assert_eq!(
                check(pattern),
                Err(PatternError { position, fault }),
                "{pattern:?}"
            );
        }
    }
}
