//! `trove-bench-server [PORT]`: the server that `bench/run serve` measures against
//! nginx. It serves the example site on 127.0.0.1:PORT through the glue of the hyper
//! example (`answer`, on the embedded tree's responder, whose bodies `zero_copy`
//! recognises), and adds the two choices that make it keep up with nginx on the same
//! cores: a single-threaded runtime per core, each keeping the connections it is dealt,
//! and on Linux, large bodies handed to the kernel as pages (`zero_copy`), as
//! `sendfile` hands over a file's. Port 0 (the default) takes any free port, and the
//! first line printed names it.

use std::convert::Infallible;
use std::net::{SocketAddr, TcpListener};
use std::sync::LazyLock;

use hyper::server::conn::Http;
use hyper::service::service_fn;
use hyper::{Body, Request, Response};
use socket2::{Domain, Socket, Type};
use tokio::net::TcpStream;
use tokio::runtime::Handle;
use trove::respond::Responder;

#[cfg(target_os = "linux")]
mod zero_copy;

static SITE: trove::Dir<'static> = trove::trove!("$TROVE_EXAMPLE_SITE");
/// A single-page app's client-side routes (`/settings`) get its page.
static RESPONDER: LazyLock<Responder<'static>> = LazyLock::new(|| {
    let builder = Responder::builder(&SITE).fallback("index.html");
    builder.build().expect("the site holds index.html")
});

/// The site's files, told apart from other bytes so that their pages can be sent as
/// they are.
#[cfg(target_os = "linux")]
static BODIES: LazyLock<zero_copy::StaticBodies> =
    LazyLock::new(|| zero_copy::StaticBodies::of(&SITE));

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

/// The listening socket on 127.0.0.1:`port`, with room for a burst of 1,024
/// connections not yet accepted (the standard library's 128 would make the rest of a
/// burst retry their handshake a second later).
fn listen(port: u16) -> std::io::Result<TcpListener> {
    let socket = Socket::new(Domain::IPV4, Type::STREAM, None)?;
    socket.set_reuse_address(true)?;
    socket.bind(&SocketAddr::from(([127, 0, 0, 1], port)).into())?;
    socket.listen(1024)?;
    Ok(socket.into())
}

/// One single-threaded runtime per core that the process may run on, each on a thread
/// of its own, as an event-driven server's workers are: a connection stays on the
/// runtime it was given, so no answer waits for a task to move between threads.
fn start_runtimes() -> std::io::Result<Vec<Handle>> {
    let count = std::thread::available_parallelism().map_or(1, usize::from);
    (0..count)
        .map(|_| {
            let runtime = tokio::runtime::Builder::new_current_thread()
                .enable_io()
                .build()?;
            let handle = runtime.handle().clone();
            std::thread::spawn(move || runtime.block_on(std::future::pending::<()>()));
            Ok(handle)
        })
        .collect()
}

/// Serves one accepted connection on the runtime it runs on.
async fn serve(stream: std::net::TcpStream) {
    let Ok(stream) = TcpStream::from_std(stream) else {
        return;
    };
    #[cfg(target_os = "linux")]
    let stream = zero_copy::ZeroCopyStream::new(stream, &BODIES);
    // A peer that goes away mid-answer ends its connection; nothing to report.
    let _ = Http::new()
        .http1_only(true)
        .serve_connection(stream, service_fn(answer))
        .await;
}

fn main() {
    let port = match std::env::args().nth(1).map(|port| port.parse::<u16>()) {
        None => 0,
        Some(Ok(port)) => port,
        Some(Err(_)) => {
            eprintln!("usage: trove-bench-server [PORT]   (0 takes any free port)");
            std::process::exit(2);
        }
    };
    let files = RESPONDER.files();
    let started = listen(port).and_then(|listener| Ok((listener, start_runtimes()?)));
    let (listener, runtimes) = match started {
        Ok(started) => started,
        Err(error) => {
            eprintln!("trove-bench-server: cannot listen on 127.0.0.1:{port}: {error}");
            std::process::exit(1);
        }
    };
    match listener.local_addr() {
        Ok(address) => println!("serving on http://{address}/"),
        Err(error) => eprintln!("trove-bench-server: {error}"),
    }
    eprintln!("{files} files");
    // Connections are dealt to the runtimes in turn, so each holds an even share.
    for (stream, runtime) in listener.incoming().zip(runtimes.iter().cycle()) {
        match stream.and_then(|s| s.set_nodelay(true).and(s.set_nonblocking(true)).map(|()| s)) {
            Ok(stream) => drop(runtime.spawn(serve(stream))),
            // Out of descriptors, or a connection reset before it was taken: a pause,
            // so that a full table is not retried in a busy loop.
            Err(error) => {
                eprintln!("trove-bench-server: {error}");
                std::thread::sleep(std::time::Duration::from_millis(10));
            }
        }
    }
}
