//! `trove-hyper-example [PORT]`: serves the example site on 127.0.0.1:PORT with
//! hyper, each answer decided by `trove::respond`, each body a slice of the embedded
//! bytes handed to hyper as it is. Port 0 (the default) takes any free port, and the
//! first line printed names it.

use std::convert::Infallible;
use std::net::SocketAddr;
use std::sync::LazyLock;

use hyper::server::conn::AddrIncoming;
use hyper::service::{make_service_fn, service_fn};
use hyper::{Body, Request, Response, Server};
use tokio::net::TcpSocket;
use trove::respond::Responder;

static SITE: trove::Dir<'static> = trove::trove!("$TROVE_EXAMPLE_SITE");
/// A single-page app's client-side routes (`/settings`) get its page.
static RESPONDER: LazyLock<Responder<'static>> = LazyLock::new(|| {
    let builder = Responder::builder(&SITE).fallback("index.html");
    builder.build().expect("the site holds index.html")
});

/// The glue: the request's method, target and fields in; the answer's status, fields
/// and body out, the body borrowed from the tree.
async fn answer(request: Request<Body>) -> Result<Response<Body>, Infallible> {
    let target = request
        .uri()
        .path_and_query()
        .map_or("/", |target| target.as_str());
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
    Ok(response
        .body(Body::from(answer.body()))
        .expect("the responder's fields are valid"))
}

/// Connections on 127.0.0.1:`port`, each with a send buffer of 256 KiB: a connection
/// takes that much of a large body per turn, so that the others get theirs sooner
/// (the kernel's own sizing lets one take megabytes at a time).
fn listen(port: u16) -> std::io::Result<AddrIncoming> {
    let socket = TcpSocket::new_v4()?;
    socket.set_reuseaddr(true)?;
    socket.set_send_buffer_size(256 * 1024)?;
    socket.bind(SocketAddr::from(([127, 0, 0, 1], port)))?;
    let mut incoming =
        AddrIncoming::from_listener(socket.listen(1024)?).map_err(std::io::Error::other)?;
    incoming.set_nodelay(true);
    Ok(incoming)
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
    let files = RESPONDER.files();
    let incoming = match listen(port) {
        Ok(incoming) => incoming,
        Err(error) => {
            eprintln!("trove-hyper-example: cannot listen on 127.0.0.1:{port}: {error}");
            std::process::exit(1);
        }
    };
    let server = Server::builder(incoming);
    let server = server.serve(make_service_fn(|_| async {
        Ok::<_, Infallible>(service_fn(answer))
    }));
    println!("serving on http://{}/", server.local_addr());
    eprintln!("{files} files");
    if let Err(error) = server.await {
        eprintln!("trove-hyper-example: {error}");
        std::process::exit(1);
    }
}
