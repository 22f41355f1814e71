//! `trove-hyper-example [PORT]`: serves the example site on 127.0.0.1:PORT with
//! hyper, each answer decided by `trove::respond`, each body the embedded bytes
//! handed to hyper as they are. Port 0 (the default) takes any free port, and the
//! first line printed names it. Built with `--features trove/live`, the same code
//! serves the site's directory as it is on disk, and its pages reload themselves.

use std::convert::Infallible;
use std::net::SocketAddr;

use hyper::service::{make_service_fn, service_fn};
use hyper::{Body, Request, Response, Server};
use trove::respond::SourceResponder;
use trove::Source;

#[cfg(test)]
mod tests;

static SITE: Source = trove::source!("$TROVE_EXAMPLE_SITE");
/// A single-page app's client-side routes (`/settings`) get its page.
static RESPONDER: SourceResponder =
    SourceResponder::with_options(&SITE, |builder| builder.fallback("index.html"));

async fn answer(request: Request<Body>) -> Result<Response<Body>, Infallible> {
    // Live, a page's request for the next version waits until the site changes:
    // it waits on a thread for blocking work, not on one of the runtime's.
    if RESPONDER.waits(target_of(&request).as_bytes()) {
        let waited = tokio::task::spawn_blocking(move || glue(&request)).await;
        return Ok(waited.expect("the answer does not panic"));
    }
    Ok(glue(&request))
}

fn target_of(request: &Request<Body>) -> &str {
    let target = request.uri().path_and_query();
    target.map_or("/", |target| target.as_str())
}

/// The glue: the request's method, target and fields in; the answer's status, fields
/// and body out, the body the embedded bytes as they are (live, the file's bytes).
fn glue(request: &Request<Body>) -> Response<Body> {
    let target = target_of(request);
    let fields = |name: &str, visit: &mut dyn FnMut(&[u8])| {
        for value in request.headers().get_all(name) {
            visit(value.as_bytes());
        }
    };
    let answer = RESPONDER.respond(request.method().as_str(), target.as_bytes(), &fields);
    let mut response = Response::builder().status(answer.status());
    for (name, value) in answer.headers() {
        response = response.header(name, value.as_bytes());
    }
    let body = Body::from(answer.into_body().into_cow());
    response
        .body(body)
        .expect("the responder's fields are valid")
}

#[tokio::main]
async fn main() {
    let port = match std::env::args().nth(1).map(|port| port.parse::<u16>()) {
        None => 0,
        Some(Ok(port)) => port,
        Some(Err(_)) => {
            eprintln!("usage: trove-hyper-example [PORT]   (0 takes any free port)");
            std::process::exit(2);
        }
    };
    let files = RESPONDER.current().files();
    let service = make_service_fn(|_connection| async { Ok::<_, Infallible>(service_fn(answer)) });
    let server = match Server::try_bind(&SocketAddr::from(([127, 0, 0, 1], port))) {
        Ok(builder) => builder.http1_only(true).tcp_nodelay(true).serve(service),
        Err(error) => {
            eprintln!("trove-hyper-example: cannot listen on 127.0.0.1:{port}: {error}");
            std::process::exit(1);
        }
    };
    println!("serving on http://{}/", server.local_addr());
    eprintln!("{files} files");
    if let Err(error) = server.await {
        eprintln!("trove-hyper-example: {error}");
        std::process::exit(1);
    }
}
