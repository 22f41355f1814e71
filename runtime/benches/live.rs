//! What live mode costs and how fresh it is, on two sites: the example site
//! (`examples/site`, copied) and a site of 50 MB (1,000 files of 1 to 8 KiB
//! and nine of 5 MiB):
//!
//! - one look at the disk with nothing changed (the walk, a status per entry),
//!   and the first look (every file read);
//! - what a save costs: the look that finds it and the responder made again
//!   (the tags of the changed files alone), against a responder made anew
//!   (every file's tag);
//! - from a file saved to a server on loopback sending its new bytes, medians
//!   and worst: saved in place (truncated, written, closed), written beside
//!   and renamed over, as editors save, or written outside the tree and
//!   renamed in; with a client asking back to back
//!   (a page polling for changes), and with the first request after a pause
//!   (a browser reloaded by hand);
//! - one request through the live responder against the embedded one.
//!
//! Each measure is a row of [`Table`]; a measure of another kind (a page
//! reloaded by the browser) is one more row.
//!
//! Run with `cargo bench -p trove --bench live --features live,respond`.

use std::fs;
use std::hint::black_box;
use std::io::{BufRead, BufReader, Read, Write};
use std::net::{TcpListener, TcpStream};
use std::path::{Path, PathBuf};
use std::sync::atomic::{AtomicBool, Ordering};
use std::thread;
use std::time::{Duration, Instant};

#[path = "../tests/support/live_source.rs"]
mod live_source;
#[path = "support/per_call.rs"]
mod per_call;

use live_source::live_source;
use per_call::nanos_per_call;
use trove::live::{REFRESH_INTERVAL, SETTLE_TIME};
use trove::respond::{Responder, SourceResponder};
use trove::Source;

static SERVED: trove::Dir = trove::trove!("$CARGO_MANIFEST_DIR/tests/fixtures/served");
const SERVED_DIR: &str = concat!(env!("CARGO_MANIFEST_DIR"), "/tests/fixtures/served");
const EXAMPLE_SITE: &str = concat!(env!("CARGO_MANIFEST_DIR"), "/../examples/site");

const SMALL_FILES: usize = 1_000;
const LARGE_FILES: usize = 9;
const LARGE: usize = 5 << 20;
const SAVES: usize = 31;

/// A copy of the directory `from` at `to`.
fn copy_dir(from: &Path, to: &Path) {
    fs::create_dir_all(to).unwrap();
    for entry in fs::read_dir(from).unwrap() {
        let entry = entry.unwrap();
        let target = to.join(entry.file_name());
        if entry.file_type().unwrap().is_dir() {
            copy_dir(&entry.path(), &target);
        } else {
            fs::copy(entry.path(), target).unwrap();
        }
    }
}

/// 1,000 files of 1 to 8 KiB in 50 directories, as a front end's build
/// output might be, nine files of 5 MiB (videos, a wasm module), and the
/// style sheet the saves change: 50 MB.
fn make_large_site(root: &Path) {
    for i in 0..SMALL_FILES - 1 {
        let dir = root.join(format!("assets/d{:02}", i % 50));
        fs::create_dir_all(&dir).unwrap();
        let size = 1024 * (1 + i % 8);
        fs::write(
            dir.join(format!("f{i:04}.js")),
            vec![b'a' + (i % 26) as u8; size],
        )
        .unwrap();
    }
    fs::create_dir_all(root.join("media")).unwrap();
    for i in 0..LARGE_FILES {
        fs::write(root.join(format!("media/m{i}.bin")), vec![i as u8; LARGE]).unwrap();
    }
    fs::create_dir_all(root.join("css")).unwrap();
    fs::write(root.join("css/site.css"), b"body { color: #000000 }").unwrap();
}

fn site_bytes(root: &Path) -> u64 {
    fs::read_dir(root)
        .unwrap()
        .map(|entry| {
            let entry = entry.unwrap();
            match entry.file_type().unwrap().is_dir() {
                true => site_bytes(&entry.path()),
                false => entry.metadata().unwrap().len(),
            }
        })
        .sum()
}

/// The measures, as rows of a Markdown table: a label, a median and a worst.
struct Table(Vec<(String, Vec<Duration>)>);

impl Table {
    fn row(&mut self, label: impl Into<String>, samples: Vec<Duration>) {
        self.0.push((label.into(), samples));
    }

    fn print(self, title: &str) {
        let ms = |duration: Duration| format!("{:.2}", duration.as_secs_f64() * 1000.0);
        println!("{title}");
        println!();
        println!("| measure | median ms | worst ms |");
        println!("|---|---|---|");
        for (label, mut samples) in self.0 {
            samples.sort();
            let median = ms(samples[samples.len() / 2]);
            match samples.len() {
                1 => println!("| {label} | {median} | |"),
                _ => println!(
                    "| {label} | {median} | {} |",
                    ms(samples[samples.len() - 1])
                ),
            }
        }
        println!();
    }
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

/// How an editor saves a file.
#[derive(Clone, Copy)]
enum Save {
    /// Truncated, written and closed (`fs::write`).
    InPlace,
    /// Written to a new file beside it, closed and renamed over it.
    Renamed,
    /// Written to a new file in the directory above the site (the same file
    /// system, outside the tree), closed and renamed over it.
    RenamedIn,
}

impl Save {
    /// Saves `bytes` as the file `file` of the site at `root`.
    fn save(self, root: &Path, file: &str, bytes: &[u8]) {
        let path = &root.join(file);
        match self {
            Save::InPlace => fs::write(path, bytes).unwrap(),
            Save::Renamed => {
                let mut name = path.file_name().unwrap().to_os_string();
                name.push(".tmp");
                let temporary = path.with_file_name(name);
                fs::write(&temporary, bytes).unwrap();
                fs::rename(&temporary, path).unwrap();
            }
            Save::RenamedIn => {
                let temporary = root.with_extension("saving");
                fs::write(&temporary, bytes).unwrap();
                fs::rename(&temporary, path).unwrap();
            }
        }
    }
}

/// One site served live, and the file the saves change.
struct Site {
    root: PathBuf,
    source: &'static Source,
    responder: &'static SourceResponder,
    address: String,
}

impl Site {
    fn new(root: PathBuf) -> Site {
        let source = live_source(&root);
        let responder: &'static SourceResponder = Box::leak(Box::new(SourceResponder::new(source)));
        let address = serve(responder);
        Site {
            root,
            source,
            responder,
            address,
        }
    }

    /// The time from each save of `file` (`version` gives its bytes) to the
    /// first answer that holds them; `pause` before each save lets the last
    /// look grow old, as when a developer switches to the browser.
    fn save_to_serve(
        &self,
        file: &str,
        save: Save,
        pause: Option<Duration>,
        version: impl Fn(usize) -> Vec<u8> + Sync,
    ) -> Vec<Duration> {
        let target = format!("/{file}");
        let mut client = Client::new(&self.address);
        let polling = AtomicBool::new(true);
        let mut latencies = Vec::new();
        thread::scope(|scope| {
            if pause.is_none() {
                // A second client keeps asking, so that looks happen as often
                // as the interval allows; the first notes the first new
                // answer.
                scope.spawn(|| {
                    let mut other = Client::new(&self.address);
                    while polling.load(Ordering::Relaxed) {
                        black_box(other.get(&target));
                    }
                });
            }
            for n in 0..SAVES {
                let bytes = version(n);
                // Each save at another point of the interval, or after the
                // pause.
                thread::sleep(
                    pause.unwrap_or(Duration::from_micros(1_000 + (n as u64 * 7_919) % 20_000)),
                );
                let saved = Instant::now();
                save.save(&self.root, file, &bytes);
                while client.get(&target) != bytes {}
                latencies.push(saved.elapsed());
            }
            polling.store(false, Ordering::Relaxed);
        });
        latencies
    }

    /// What a save costs the server: each time, the file saved, then the look
    /// that finds it and the responder made again, timed.
    fn save_cost(&self, file: &str, version: impl Fn(usize) -> Vec<u8>) -> Vec<Duration> {
        (0..21)
            .map(|n| {
                self.responder.current();
                thread::sleep(REFRESH_INTERVAL + Duration::from_millis(2));
                Save::InPlace.save(&self.root, file, &version(1_000 + n));
                // A version its writer closed is taken once it is old enough
                // for the system's word of a later write to have come (a
                // few milliseconds, and a tick of the clock of file times).
                thread::sleep(Duration::from_millis(20));
                let start = Instant::now();
                let current = self.responder.current();
                let elapsed = start.elapsed();
                let target = format!("/{file}");
                let answer = current.respond("GET", target.as_bytes(), &());
                assert_eq!(answer.body(), version(1_000 + n), "the look found the save");
                elapsed
            })
            .collect()
    }

    fn looks(&self) -> (Duration, Vec<Duration>) {
        let first = {
            let fresh = live_source(&self.root);
            let start = Instant::now();
            black_box(fresh.snapshot().unwrap());
            start.elapsed()
        };
        self.source.snapshot().unwrap();
        let unchanged = (0..21)
            .map(|_| {
                thread::sleep(REFRESH_INTERVAL);
                let start = Instant::now();
                black_box(self.source.snapshot().unwrap());
                start.elapsed()
            })
            .collect();
        (first, unchanged)
    }

    fn responder_anew(&self) -> Duration {
        let snapshot = self.source.snapshot().unwrap();
        let start = Instant::now();
        black_box(Responder::new(snapshot.dir()));
        start.elapsed()
    }
}

/// Every row of one site's table, the saves changing `css`, and `large`, a
/// file of 5 MiB, where the site has one.
fn measure(site: &Site, css: &str, large: Option<&str>) -> Table {
    let original = fs::read(site.root.join(css)).unwrap();
    let sheet = |n: usize| {
        let mut bytes = original.clone();
        bytes.extend_from_slice(format!("\n/* save {n} */\n").as_bytes());
        bytes
    };
    let (first, unchanged) = site.looks();
    let mut table = Table(Vec::new());
    table.row("first look (every file read)", vec![first]);
    table.row(
        "a look with nothing changed (a status per entry, no file read)",
        unchanged,
    );
    table.row(
        "a save's cost: the look that finds it, the responder made again (the changed file's tag)",
        site.save_cost(css, sheet),
    );
    table.row(
        "a responder made anew (every file's tag)",
        vec![site.responder_anew()],
    );
    let pause = Some(Duration::from_millis(100));
    for (label, save, pause) in [
        (
            "saved in place, a client asking back to back",
            Save::InPlace,
            None,
        ),
        (
            "written beside and renamed over, a client asking back to back",
            Save::Renamed,
            None,
        ),
        (
            "written outside the tree and renamed in, a client asking back to back",
            Save::RenamedIn,
            None,
        ),
        (
            "saved in place, the first request after a 100 ms pause",
            Save::InPlace,
            pause,
        ),
    ] {
        table.row(
            format!("saved to served: {label}"),
            site.save_to_serve(css, save, pause, sheet),
        );
    }
    if let Some(large) = large {
        let video = |n: usize| vec![b'a' + (n % 26) as u8; LARGE];
        table.row(
            "saved to served: a 5 MiB file saved in place, a client asking back to back",
            site.save_to_serve(large, Save::InPlace, None, video),
        );
    }
    table
}

fn main() {
    let base = std::env::temp_dir().join(format!("trove-bench-live-{}", std::process::id()));
    let example = base.join("example");
    copy_dir(Path::new(EXAMPLE_SITE), &example);
    let large = base.join("large");
    make_large_site(&large);
    // The files settle first, as those of a site being worked on have.
    thread::sleep(SETTLE_TIME * 2);

    println!(
        "Refresh interval {} ms, settle time {} ms; saves of the style sheet unless told.",
        REFRESH_INTERVAL.as_millis(),
        SETTLE_TIME.as_millis()
    );
    println!();
    let bytes = site_bytes(&example);
    measure(&Site::new(example), "css/site.css", None).print(&format!(
        "The example site ({bytes} bytes, `examples/site`):"
    ));
    let bytes = site_bytes(&large);
    measure(&Site::new(large), "css/site.css", Some("media/m0.bin")).print(&format!(
        "A site of {:.1} MB ({} files, {LARGE_FILES} of 5 MiB):",
        bytes as f64 / 1e6,
        SMALL_FILES + LARGE_FILES
    ));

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
