//! What live mode costs and how fresh it is, on a site of 1,000 files:
//!
//! - one look at the disk with nothing changed (the walk, a status per entry);
//! - from a file saved to a server on loopback sending its new bytes: with a
//!   client asking back to back (a page polling for changes), and with the
//!   first request after a pause (a browser reloaded by hand);
//! - one request through the live responder against the embedded one.
//!
//! Run with `cargo bench -p trove --bench live --features live`.

use std::fs;
use std::hint::black_box;
use std::io::{BufRead, BufReader, Read, Write};
use std::net::{TcpListener, TcpStream};
use std::path::Path;
use std::sync::atomic::{AtomicBool, Ordering};
use std::thread;
use std::time::{Duration, Instant};

#[path = "../tests/support/live_source.rs"]
mod live_source;
#[path = "support/per_call.rs"]
mod per_call;

use live_source::live_source;
use per_call::nanos_per_call;
use trove::live::REFRESH_INTERVAL;
use trove::respond::{Responder, SourceResponder};

static SERVED: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/served");
const SERVED_DIR: &str = concat!(env!("CARGO_MANIFEST_DIR"), "/tests/fixtures/served");

const FILES: usize = 1_000;
const SAVES: usize = 31;

/// 1,000 files of 1 to 8 KiB in 50 directories, as a front end's build
/// output might be, with the style sheet the saves change.
fn make_site(root: &Path) {
    for i in 0..FILES - 1 {
        let dir = root.join(format!("assets/d{:02}", i % 50));
        fs::create_dir_all(&dir).unwrap();
        let size = 1024 * (1 + i % 8);
        fs::write(
            dir.join(format!("f{i:04}.js")),
            vec![b'a' + (i % 26) as u8; size],
        )
        .unwrap();
    }
    fs::create_dir_all(root.join("css")).unwrap();
    fs::write(root.join("css/site.css"), b"body { color: #000000 }").unwrap();
}

fn median(mut samples: Vec<Duration>) -> Duration {
    samples.sort();
    samples[samples.len() / 2]
}

fn ms(duration: Duration) -> String {
    format!("{:.2}", duration.as_secs_f64() * 1000.0)
}

/// A server on loopback for `responder`: HTTP/1.1 with keep-alive, `GET`
/// only, enough for the client here. Its address.
fn serve(responder: &'static SourceResponder) -> String {
    let listener = TcpListener::bind("127.0.0.1:0").unwrap();
    let address = listener.local_addr().unwrap().to_string();
    thread::spawn(move || {
        for stream in listener.incoming().flatten() {
            thread::spawn(move || {
                // Head and body go in two writes; without this the body
                // would wait for the client's delayed acknowledgement.
                stream.set_nodelay(true).unwrap();
                let mut reader = BufReader::new(stream.try_clone().unwrap());
                let mut writer = stream;
                let mut line = String::new();
                while reader.read_line(&mut line).is_ok_and(|read| read > 0) {
                    let target = line.split(' ').nth(1).unwrap_or("/").to_string();
                    // The header fields, up to the empty line.
                    loop {
                        line.clear();
                        if reader.read_line(&mut line).unwrap_or(0) == 0 || line == "\r\n" {
                            break;
                        }
                    }
                    let current = responder.current();
                    let answer = current.respond("GET", target.as_bytes(), &());
                    let mut head = format!("HTTP/1.1 {} {}\r\n", answer.status(), answer.reason());
                    for (name, value) in answer.headers() {
                        head += &format!("{name}: {value}\r\n");
                    }
                    head += "\r\n";
                    if writer.write_all(head.as_bytes()).is_err()
                        || writer.write_all(answer.body()).is_err()
                    {
                        return;
                    }
                    line.clear();
                }
            });
        }
    });
    address
}

/// A client with one connection: the body of `GET target`.
struct Client {
    reader: BufReader<TcpStream>,
    writer: TcpStream,
}

impl Client {
    fn new(address: &str) -> Client {
        let stream = TcpStream::connect(address).unwrap();
        stream.set_nodelay(true).unwrap();
        Client {
            reader: BufReader::new(stream.try_clone().unwrap()),
            writer: stream,
        }
    }

    fn get(&mut self, target: &str) -> Vec<u8> {
        let request = format!("GET {target} HTTP/1.1\r\nHost: bench\r\n\r\n");
        self.writer.write_all(request.as_bytes()).unwrap();
        let mut length = 0;
        let mut line = String::new();
        loop {
            line.clear();
            self.reader.read_line(&mut line).unwrap();
            if line == "\r\n" {
                break;
            }
            if let Some(value) = line.strip_prefix("Content-Length: ") {
                length = value.trim().parse().unwrap();
            }
        }
        let mut body = vec![0; length];
        self.reader.read_exact(&mut body).unwrap();
        body
    }
}

/// The time from each save of the style sheet to the first answer that holds
/// its new bytes; `pause` before each save lets the last look grow old, as
/// when a developer switches to the browser.
fn save_to_serve(root: &Path, address: &str, pause: Option<Duration>) -> Vec<Duration> {
    let mut client = Client::new(address);
    let polling = AtomicBool::new(pause.is_none());
    let mut latencies = Vec::new();
    for save in 0..SAVES {
        let text = format!("body {{ color: #{save:06} }}");
        match pause {
            Some(pause) => {
                thread::sleep(pause);
                let saved = Instant::now();
                fs::write(root.join("css/site.css"), &text).unwrap();
                while client.get("/css/site.css") != text.as_bytes() {}
                latencies.push(saved.elapsed());
            }
            None => {
                // A second client keeps asking, so that looks happen as
                // often as the interval allows; this one notes the first
                // new answer.
                thread::scope(|scope| {
                    scope.spawn(|| {
                        let mut other = Client::new(address);
                        while polling.load(Ordering::Relaxed) {
                            black_box(other.get("/css/site.css"));
                        }
                    });
                    // Save at a random point of the interval.
                    thread::sleep(Duration::from_micros(
                        1_000 + (save as u64 * 7_919) % 20_000,
                    ));
                    let saved = Instant::now();
                    fs::write(root.join("css/site.css"), &text).unwrap();
                    while client.get("/css/site.css") != text.as_bytes() {}
                    latencies.push(saved.elapsed());
                    polling.store(false, Ordering::Relaxed);
                });
                polling.store(true, Ordering::Relaxed);
            }
        }
    }
    latencies
}

fn main() {
    let base = std::env::temp_dir().join(format!("trove-bench-live-{}", std::process::id()));
    let root = base.join("site");
    make_site(&root);
    let source = live_source(&root);

    // One look with nothing changed: each snapshot after the interval walks
    // the tree again. The files settle first, as those of a site being
    // worked on have.
    thread::sleep(trove::live::SETTLE_TIME * 2);
    source.snapshot().unwrap();
    let looks: Vec<Duration> = (0..21)
        .map(|_| {
            thread::sleep(REFRESH_INTERVAL);
            let start = Instant::now();
            black_box(source.snapshot().unwrap());
            start.elapsed()
        })
        .collect();
    let first_look = {
        let fresh = live_source(&root);
        let start = Instant::now();
        black_box(fresh.snapshot().unwrap());
        start.elapsed()
    };

    let making = {
        let snapshot = source.snapshot().unwrap();
        let start = Instant::now();
        black_box(Responder::new(snapshot.dir()));
        start.elapsed()
    };

    let responder: &'static SourceResponder = Box::leak(Box::new(SourceResponder::new(source)));
    let address = serve(responder);
    let polled = save_to_serve(&root, &address, None);
    let reloaded = save_to_serve(&root, &address, Some(Duration::from_millis(100)));

    println!(
        "Live mode on a site of {FILES} files (refresh interval {} ms):",
        REFRESH_INTERVAL.as_millis()
    );
    println!();
    println!("| measure | median ms | max ms |");
    println!("|---|---|---|");
    println!("| first look (every file read) | {} | |", ms(first_look));
    println!(
        "| a look with nothing changed (a status per entry, no file read) | {} | {} |",
        ms(median(looks.clone())),
        ms(*looks.iter().max().unwrap())
    );
    println!(
        "| making the responder for the changed tree (every file's tag) | {} | |",
        ms(making)
    );
    println!(
        "| saved to served, a client asking back to back | {} | {} |",
        ms(median(polled.clone())),
        ms(*polled.iter().max().unwrap())
    );
    println!(
        "| saved to served, the first request after a 100 ms pause | {} | {} |",
        ms(median(reloaded.clone())),
        ms(*reloaded.iter().max().unwrap())
    );
    println!();

    // One request: the embedded responder against the live one between
    // looks, on the same small site.
    let embedded = Responder::new(&SERVED);
    let live: &'static SourceResponder =
        Box::leak(Box::new(SourceResponder::new(live_source(SERVED_DIR))));
    let embedded_ns = nanos_per_call(|| {
        let answer = embedded.respond("GET", black_box(b"/css/site.css"), &());
        answer.body().len()
    });
    let live_ns = nanos_per_call(|| {
        let current = live.current();
        let answer = current.respond("GET", black_box(b"/css/site.css"), &());
        answer.body().len()
    });
    println!("| one request for /css/site.css | ns |");
    println!("|---|---|");
    println!("| embedded `Responder::respond` | {embedded_ns:.0} |");
    println!(
        "| live `SourceResponder::current` and `respond`, its looks at the disk included | {live_ns:.0} |"
    );
    let _ = fs::remove_dir_all(&base);
}
