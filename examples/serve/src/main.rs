//! `serve [--quiet] PORT`: serves the example site on 127.0.0.1:PORT. Port 0 takes
//! any free port, and the first line printed names it. Each request is logged to
//! standard error, unless `--quiet` comes first.

use std::net::{Ipv4Addr, TcpListener};
use std::time::Instant;

use trove_serve::{serve, Limits, RESPONDER};

fn main() {
    let mut args: Vec<String> = std::env::args().skip(1).collect();
    let quiet = args.first().is_some_and(|arg| arg == "--quiet");
    if quiet {
        args.remove(0);
    }
    let port = match args.as_slice() {
        [port] => port.parse::<u16>().ok(),
        _ => None,
    };
    let Some(port) = port else {
        eprintln!("usage: serve [--quiet] PORT   (0 takes any free port)");
        std::process::exit(2);
    };
    let started = Instant::now();
    let responder = RESPONDER.current();
    let tagged = started.elapsed();
    let listener = match TcpListener::bind((Ipv4Addr::LOCALHOST, port)) {
        Ok(listener) => listener,
        Err(error) => {
            eprintln!("serve: cannot listen on 127.0.0.1:{port}: {error}");
            std::process::exit(1);
        }
    };
    let port = listener.local_addr().map_or(port, |address| address.port());
    println!("serving on http://127.0.0.1:{port}/");
    match (responder.snapshot(), responder.failure()) {
        (Some(_), _) => eprintln!("{} files, tagged in {tagged:?}", responder.files()),
        // Live, the server keeps running and answers 500 until the site is mended.
        (None, failure) => eprintln!("the site cannot be served yet: {}", failure.unwrap_or("")),
    }
    if trove_serve::SITE.is_live() {
        eprintln!("live: the site is read from its directory; open pages follow each save");
    }
    serve(listener, Limits::DEFAULT, !quiet)
}
