//! `trove-tiny-http-example [PORT]`: serves the example site on 127.0.0.1:PORT with
//! tiny_http, each answer decided by `trove::respond`, each body read from the
//! embedded bytes as they are. Port 0 (the default) takes any free port, and the
//! first line printed names it. Built with `--features trove/live`, it serves the
//! site's directory as it is on disk, and its pages reload themselves.

use std::io::Cursor;

use tiny_http::{Header, Request, Response, Server, StatusCode};
use trove::respond::{Body, SourceResponder};
use trove::Source;

static SITE: Source = trove::source!("$TROVE_EXAMPLE_SITE");
/// A single-page app's client-side routes (`/settings`) get its page.
static RESPONDER: SourceResponder =
    SourceResponder::with_options(&SITE, |builder| builder.fallback("index.html"));

/// The glue: the request's method, target and fields in; the answer's status, fields
/// and body out, the body read from the tree.
fn answer(request: &Request) -> Response<Cursor<Body>> {
    let fields = |name: &str, visit: &mut dyn FnMut(&[u8])| {
        for field in request.headers() {
            if field.field.as_str().as_str().eq_ignore_ascii_case(name) {
                visit(field.value.as_bytes());
            }
        }
    };
    let method = request.method().as_str();
    let answer = RESPONDER.respond(method, request.url().as_bytes(), &fields);
    let headers = answer
        .headers()
        .filter_map(|(name, value)| Header::from_bytes(name, value.as_bytes()).ok())
        .collect();
    let (status, length) = (answer.status(), answer.content_length());
    let body = Cursor::new(answer.into_body());
    let response = Response::new(StatusCode(status), headers, body, length, None);
    // Every length is known: chunked only where none is given (a 304, which has no body).
    response.with_chunked_threshold(usize::MAX)
}

fn main() {
    let port = match std::env::args().nth(1).map(|port| port.parse::<u16>()) {
        None => 0,
        Some(Ok(port)) => port,
        Some(Err(_)) => {
            eprintln!("usage: trove-tiny-http-example [PORT]   (0 takes any free port)");
            std::process::exit(2);
        }
    };
    let files = RESPONDER.current().files();
    let server = match Server::http(("127.0.0.1", port)) {
        Ok(server) => server,
        Err(error) => {
            eprintln!("trove-tiny-http-example: cannot listen on 127.0.0.1:{port}: {error}");
            std::process::exit(1);
        }
    };
    let port = server
        .server_addr()
        .to_ip()
        .map_or(port, |address| address.port());
    println!("serving on http://127.0.0.1:{port}/");
    eprintln!("{files} files");
    for request in server.incoming_requests() {
        let waits = RESPONDER.waits(request.url().as_bytes());
        let serve = move || {
            let response = answer(&request);
            // The client may be gone; there is no one left to tell.
            let _ = request.respond(response);
        };
        // Live, a page's request for the next version waits for the site to
        // change: it is answered on a thread of its own.
        if waits {
            std::thread::spawn(serve);
        } else {
            serve();
        }
    }
}
