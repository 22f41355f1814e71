//! The decision: from a method, a target and the request's header fields to a
//! [`Response`].
//!
//! In order: the method, the target's form and path, the entry it names (a directory
//! answers with its index or a redirect, a missing file with the fallback for a
//! navigation), the representation to send (the file or a precompressed sibling), the
//! preconditions against that representation's tag, and last the range.

use super::builder::IMMUTABLE;
use super::conditional::{if_range_holds, list_names, Comparison};
use super::encoding::Weights;
use super::headers::{each_line, RequestHeaders};
use super::location::Location;
use super::mount::Place;
use super::navigation::is_navigation;
use super::range::{answer_range, ContentRange, RangeAnswer};
use super::response::Response;
use super::table::{FileRow, Kind, Table};
use super::target::{check_path, split_target};
use super::Settings;

#[derive(Clone, Copy, PartialEq, Eq)]
enum Method {
    Get,
    Head,
}

pub(crate) fn decide<'a, 't, H: RequestHeaders + ?Sized>(
    table: &Table<'a>,
    settings: &Settings,
    method: &str,
    target: &'t [u8],
    headers: &H,
) -> Response<'a, 't> {
    let method = match method {
        "GET" => Method::Get,
        "HEAD" => Method::Head,
        _ => {
            let mut response = Response::plain(405);
            response.allow = true;
            return response;
        }
    };
    let mut response = route(table, settings, method, target, headers);
    if method == Method::Head {
        response.body = b"";
    }
    response
}

/// Whether `target` is answered otherwise than as lying outside the mount.
pub(crate) fn serves(settings: &Settings, target: &[u8]) -> bool {
    if settings.mount.is_root() {
        return true;
    }
    match split_target(target) {
        Some(target) if check_path(target.path).is_some() => {
            settings.mount.place(target.path) != Place::Outside
        }
        _ => true,
    }
}

fn route<'a, 't, H: RequestHeaders + ?Sized>(
    table: &Table<'a>,
    settings: &Settings,
    method: Method,
    target: &'t [u8],
    headers: &H,
) -> Response<'a, 't> {
    let Some(target) = split_target(target) else {
        return Response::plain(400);
    };
    let Some(shape) = check_path(target.path) else {
        return Response::plain(400);
    };
    let below = match settings.mount.place(target.path) {
        Place::Below(below) => below,
        Place::Prefix => return redirect(target.path, target.query),
        Place::Outside => return not_found(table, settings),
    };
    let key = without_trailing_slash(below);
    let row = table.find(key, shape.encoded);
    match row.map(|row| (row.kind, shape.trailing_slash || row.key.is_empty())) {
        Some((Kind::File(file), false) | (Kind::Dir(Some(file)), true)) => {
            serve_file(table, file, method, headers)
        }
        Some((Kind::Dir(_), false)) => redirect(target.path, target.query),
        Some((Kind::File(_) | Kind::Dir(None), true)) | None => {
            missing(table, settings, method, headers)
        }
    }
}

/// The answer for a target that names no file: the fallback for a navigation, where
/// there is one, else 404.
fn missing<'a, 't, H: RequestHeaders + ?Sized>(
    table: &Table<'a>,
    settings: &Settings,
    method: Method,
    headers: &H,
) -> Response<'a, 't> {
    let Some(fallback) = settings.fallback else {
        return not_found(table, settings);
    };
    let mut response = if is_navigation(headers) {
        serve_file(table, fallback, method, headers)
    } else {
        not_found(table, settings)
    };
    response.vary.navigation = true;
    response
}

/// `path` without the `/` it ends in, as it is or as `%2F`.
fn without_trailing_slash(path: &[u8]) -> &[u8] {
    let len = path.len();
    match path {
        [.., b'/'] => &path[..len - 1],
        [.., b'%', b'2', b'f' | b'F'] => &path[..len - 3],
        _ => path,
    }
}

/// 301 to the directory that the last segment of `path` names, with its `/`.
fn redirect<'a, 't>(path: &'t [u8], query: Option<&'t [u8]>) -> Response<'a, 't> {
    let segment_start = path
        .iter()
        .rposition(|&byte| byte == b'/')
        .map_or(0, |slash| slash + 1);
    let mut response = Response::plain(301);
    response.location = Some(Location {
        segment: &path[segment_start..],
        query,
    });
    response
}

/// 404, with the not-found file's contents when there is one.
fn not_found<'a, 't>(table: &Table<'a>, settings: &Settings) -> Response<'a, 't> {
    let mut response = Response::plain(404);
    if let Some(file) = settings.not_found {
        let row = table.file(file);
        response.body = row.file.contents();
        response.content_length = response.body.len();
        response.content_type = Some(row.mime_type);
    }
    response
}

fn serve_file<'a, 't, H: RequestHeaders + ?Sized>(
    table: &Table<'a>,
    asked: usize,
    method: Method,
    headers: &H,
) -> Response<'a, 't> {
    let FileRow {
        mime_type,
        siblings,
        immutable,
        ..
    } = *table.file(asked);
    let (sent, encoding) = representation(asked, siblings, headers);
    let tag = table.tag(sent);
    let contents = table.file(sent).file.contents();
    let (status, range) = match precondition(headers, tag.as_bytes()) {
        Some(status) => (status, None),
        None if method == Method::Get => range_of(headers, tag.as_bytes(), contents.len()),
        None => (200, None),
    };
    let mut response = Response::plain(status);
    response.vary.encoding = siblings.iter().any(Option::is_some);
    if status == 412 {
        return response;
    }
    response.etag = Some(tag);
    response.cache_control = Some(if immutable { IMMUTABLE } else { "no-cache" });
    match range {
        // A 304 carries only what a cache needs to update what it holds.
        _ if status == 304 => {
            response.content_type = None;
            (response.body, response.content_length) = (b"", 0);
        }
        Some(RangeAnswer::Unsatisfiable) => {
            response.content_range = Some(ContentRange::Unsatisfied {
                complete: contents.len(),
            });
        }
        Some(RangeAnswer::Part { first, last }) => {
            response.content_type = Some(mime_type);
            response.content_encoding = encoding;
            response.body = &contents[first..=last];
            response.content_length = response.body.len();
            response.content_range = Some(ContentRange::Part {
                first,
                last,
                complete: contents.len(),
            });
        }
        Some(RangeAnswer::Whole) | None => {
            response.content_type = Some(mime_type);
            response.content_encoding = encoding;
            (response.body, response.content_length) = (contents, contents.len());
        }
    }
    response
}

/// The file to send for a request of the file `asked`: it, or the sibling that the
/// request's `Accept-Encoding` prefers, with the sibling's coding.
fn representation<H: RequestHeaders + ?Sized>(
    asked: usize,
    siblings: [Option<usize>; 2],
    headers: &H,
) -> (usize, Option<&'static str>) {
    if siblings.iter().all(Option::is_none) {
        return (asked, None);
    }
    let mut weights = Weights::default();
    headers.for_each_value("accept-encoding", &mut |line| weights.read_line(line));
    let chosen = weights.choose(|coding| siblings[coding.index()].is_some());
    match chosen.and_then(|coding| Some((siblings[coding.index()]?, coding))) {
        Some((sibling, coding)) => (sibling, Some(coding.name())),
        None => (asked, None),
    }
}

/// 412 when `If-Match` does not name `tag`, else 304 when `If-None-Match` does; the
/// lines of each form one list.
fn precondition<H: RequestHeaders + ?Sized>(headers: &H, tag: &[u8]) -> Option<u16> {
    let mut matched = false;
    let if_match = each_line(headers, "if-match", |line| {
        matched |= list_names(line, tag, Comparison::Strong);
    });
    if if_match > 0 && !matched {
        return Some(412);
    }
    let mut unchanged = false;
    let if_none_match = each_line(headers, "if-none-match", |line| {
        unchanged |= list_names(line, tag, Comparison::Weak);
    });
    (if_none_match > 0 && unchanged).then_some(304)
}

/// The status and the range to answer a `GET` for a representation of `len` bytes
/// tagged `tag` with: a `Range` on one line, and an `If-Range`, if any, on one line
/// naming `tag`.
fn range_of<H: RequestHeaders + ?Sized>(
    headers: &H,
    tag: &[u8],
    len: usize,
) -> (u16, Option<RangeAnswer>) {
    let mut answer = RangeAnswer::Whole;
    if each_line(headers, "range", |line| answer = answer_range(line, len)) != 1 {
        return (200, None);
    }
    let mut holds = false;
    match each_line(headers, "if-range", |line| {
        holds = if_range_holds(line, tag)
    }) {
        0 => {}
        1 if holds => {}
        _ => return (200, None),
    }
    match answer {
        RangeAnswer::Whole => (200, None),
        RangeAnswer::Part { .. } => (206, Some(answer)),
        RangeAnswer::Unsatisfiable => (416, Some(answer)),
    }
}
