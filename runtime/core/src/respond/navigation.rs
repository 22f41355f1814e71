//! Whether a request is a browser's navigation (a page loaded in a tab or a frame),
//! which a single-page app's fallback answers with its page, or a fetch of a
//! resource (a script, a style sheet, an image, a `fetch()`), which must get 404
//! when the file is missing.
//!
//! Browsers say which it is in `Sec-Fetch-Dest` and `Sec-Fetch-Mode`; the rule reads
//! the first of these fields that the request has:
//!
//! 1. `Sec-Fetch-Dest`: a navigation when it is `document`, `iframe` or `frame`;
//!    `script`, `style`, `image`, `font`, `empty` and every other value are not.
//! 2. `Sec-Fetch-Mode`: a navigation when it is `navigate`.
//! 3. `Accept`: a navigation when it names `text/html` with a weight above zero.
//!    Wildcards do not count: browsers that send no `Sec-Fetch-` fields ask for
//!    scripts and images with `*/*`, and for pages with `text/html` first.

use super::conditional::trim_spaces;
use super::encoding::weight_of;
use super::headers::{each_line, RequestHeaders};

/// Whether the request whose fields are `headers` is a navigation, by the rule above;
/// where a field has several lines, each must say so.
pub(crate) fn is_navigation<H: RequestHeaders + ?Sized>(headers: &H) -> bool {
    let mut document = true;
    let lines = each_line(headers, "sec-fetch-dest", |line| {
        document &= matches!(trim_spaces(line), b"document" | b"iframe" | b"frame");
    });
    if lines > 0 {
        return document;
    }
    let mut navigate = true;
    let lines = each_line(headers, "sec-fetch-mode", |line| {
        navigate &= trim_spaces(line) == b"navigate";
    });
    if lines > 0 {
        return navigate;
    }
    let mut html = false;
    each_line(headers, "accept", |line| html |= names_html(line));
    html
}

/// Whether an `Accept` line lists `text/html` (any case, any parameters) with a
/// weight above zero.
fn names_html(line: &[u8]) -> bool {
    line.split(|&byte| byte == b',').any(|element| {
        let mut parts = element.split(|&byte| byte == b';');
        let range = trim_spaces(parts.next().unwrap_or_default());
        range.eq_ignore_ascii_case(b"text/html")
            && weight_of(parts).is_some_and(|weight| weight > 0)
    })
}

#[cfg(test)]
mod tests {
    use super::is_navigation;

    #[test]
    fn fetch_metadata_decides_before_accept() {
        const PAGE: &str = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
        let cases: &[(&[(&str, &str)], bool)] = &[
            (
                &[
                    ("Sec-Fetch-Dest", "document"),
                    ("Sec-Fetch-Mode", "navigate"),
                ],
                true,
            ),
            (&[("Sec-Fetch-Dest", "iframe")], true),
            (&[("Sec-Fetch-Dest", "script"), ("Accept", PAGE)], false),
            (&[("Sec-Fetch-Dest", "style")], false),
            (&[("Sec-Fetch-Dest", "image")], false),
            (
                &[("Sec-Fetch-Dest", "empty"), ("Sec-Fetch-Mode", "cors")],
                false,
            ),
            (
                &[("Sec-Fetch-Dest", "document"), ("Sec-Fetch-Dest", "script")],
                false,
            ),
            (&[("Sec-Fetch-Mode", "navigate")], true),
            (&[("Sec-Fetch-Mode", "no-cors"), ("Accept", PAGE)], false),
            (&[("Accept", PAGE)], true),
            (
                &[
                    ("Accept", "application/json"),
                    ("Accept", "Text/HTML; charset=utf-8"),
                ],
                true,
            ),
            (&[("Accept", "text/html;q=0")], false),
            (&[("Accept", "text/html;q=0.001")], true),
            (&[("Accept", "*/*")], false),
            (&[("Accept", "text/*")], false),
            (&[("Accept", "text/css,*/*;q=0.1")], false),
            (&[("Accept", "image/avif,image/webp,*/*")], false),
            (&[("Accept", "text/htmlx")], false),
            (&[], false),
        ];
        for &(headers, navigation) in cases {
            assert_eq!(is_navigation(headers), navigation, "{headers:?}");
        }
    }
}
