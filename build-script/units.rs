//! The library's translation units, as `src/units.txt` lists them, and
//! compiling them as the free jobs allow. Every build compiles the same
//! units, at any `-j`: a free jobserver token only lets a unit start beside
//! the others instead of after them. Each unit includes its sources whole,
//! inside the compiler checks, so the standard headers are parsed once per
//! unit; most of a unit's cost is those headers, which is why the list has
//! few units.

use std::env;
use std::fs::{self, File};
use std::io;
use std::path::Path;
use std::process::{Child, ExitStatus, Output};
use std::thread;
use std::time::Duration;

use crate::error::{Error, Result};
use crate::jobserver::{Jobserver, Token};

/// One translation unit of the library.
pub struct Unit {
    pub name: String,
    /// The flags of this unit's compile alone, after everyone's.
    pub flags: Vec<String>,
    /// Its sources, relative to the package's root, in the order included.
    pub sources: Vec<String>,
}

/// The units of the list file `list`: a line `unit NAME [FLAG...]` opens a
/// unit, and each other line that is neither blank nor a comment (starting
/// with `#`) names one source of the unit opened last.
pub fn read_units(list: &Path) -> Result<Vec<Unit>> {
    let text = fs::read_to_string(list).map_err(|e| Error::file("read", list, e))?;
    parse_units(&text).map_err(|e| Error::new(format!("{}: {e}", list.display())))
}

fn parse_units(text: &str) -> Result<Vec<Unit>> {
    let mut units: Vec<Unit> = Vec::new();
    for (number, line) in text.lines().enumerate() {
        let mut words = line.split_whitespace();
        let Some(first) = words.next().filter(|word| !word.starts_with('#')) else {
            continue;
        };
        let at = |what: &str| Error::new(format!("line {}: {what}", number + 1));
        if first == "unit" {
            let name = words.next().ok_or_else(|| at("a unit without a name"))?;
            let fit = name.bytes().all(|b| b.is_ascii_alphanumeric() || b == b'_');
            if !fit || units.iter().any(|unit| unit.name == name) {
                return Err(at(&format!("`{name}` cannot name a unit: names are words of letters, digits and `_`, each used once")));
            }
            units.push(Unit {
                name: name.to_string(),
                flags: words.map(String::from).collect(),
                sources: Vec::new(),
            });
        } else if words.next().is_some() {
            return Err(at("one source per line"));
        } else {
            let unit = units
                .last_mut()
                .ok_or_else(|| at("a source before the first `unit` line"))?;
            unit.sources.push(first.to_string());
        }
    }
    match units.iter().find(|unit| unit.sources.is_empty()) {
        Some(unit) => Err(Error::new(format!(
            "the unit `{}` has no sources",
            unit.name
        ))),
        None if units.is_empty() => Err(Error::new("no unit")),
        None => Ok(units),
    }
}

/// How often the script looks for a free token while a unit waits for a
/// job and the compiles that run keep theirs busy.
const POLL: Duration = Duration::from_millis(10);

/// A compiler that runs, and the token it runs on (none on the script's own
/// job): the token goes back when the compile has ended, or when the
/// compile moves to the script's own job, as the one that had it ends.
struct Running<'a> {
    number: usize,
    child: Child,
    token: Option<Token<'a>>,
}

/// Starts the compile of each unit with `start(unit, stdout, stderr)`, as
/// many at once as the script's own job and the free tokens of `server`
/// allow, and returns what each said, in the order of the units. Their
/// output goes to files in `out_dir` meanwhile: a pipe that nobody reads
/// until the end could fill up and stop a compiler. After a compile that
/// fails no other starts, and the outputs end with the failed one's; an
/// error (a compile that cannot start, say) is returned once the compiles
/// that run have ended, with every token given back.
pub fn compile_at_once(
    units: &[Unit],
    out_dir: &Path,
    server: Option<&Jobserver>,
    start: impl Fn(&Unit, File, File) -> Result<Child>,
) -> Result<Vec<Output>> {
    let server = server.filter(|_| more_jobs_allowed());
    let log = |number: usize, stream: &str| {
        out_dir.join(format!("trove_{}.{stream}", units[number].name))
    };
    let mut running: Vec<Running> = Vec::new();
    let mut statuses: Vec<Option<ExitStatus>> = vec![None; units.len()];
    let mut next = 0;
    let mut error = None;
    loop {
        // Start what the free jobs allow: the first compile on the
        // script's own job, each other on a token free now.
        while error.is_none() && next < units.len() {
            let token = match server {
                _ if running.is_empty() => None,
                Some(server) => match server.try_acquire() {
                    Some(token) => Some(token),
                    None => break,
                },
                None => break,
            };
            let started = create(&log(next, "stdout"))
                .and_then(|out| Ok((out, create(&log(next, "stderr"))?)))
                .and_then(|(out, err)| start(&units[next], out, err));
            match started {
                Ok(child) => running.push(Running {
                    number: next,
                    child,
                    token,
                }),
                Err(e) => error = Some(e),
            }
            next += 1;
        }
        if running.is_empty() {
            break;
        }
        // While a unit waits and a token may come free, look at the
        // compiles without waiting; else wait for the first to end.
        let more_may_start = error.is_none() && next < units.len() && server.is_some();
        let Some((i, ended)) = (match more_may_start {
            true => first_ended(&mut running),
            false => Some((0, running[0].child.wait())),
        }) else {
            thread::sleep(POLL);
            continue;
        };
        let done = running.remove(i);
        if done.token.is_none() {
            // The script's own job is free: a compile that runs on a token
            // takes it over, and the token goes back at once.
            if let Some(moving) = running.iter_mut().find(|r| r.token.is_some()) {
                moving.token = None;
            }
        }
        match ended {
            Ok(status) => {
                if !status.success() {
                    next = units.len();
                }
                statuses[done.number] = Some(status);
            }
            // A compile whose end cannot be seen is given up on, its token
            // given back; the others are waited for.
            Err(e) => {
                let e = Error::new(format!("cannot wait for the C++ compiler: {e}"));
                error.get_or_insert(e);
            }
        }
    }
    if let Some(e) = error {
        return Err(e);
    }
    let mut outputs = Vec::new();
    for (number, status) in statuses.into_iter().enumerate() {
        let Some(status) = status else { break };
        outputs.push(Output {
            status,
            stdout: read(&log(number, "stdout"))?,
            stderr: read(&log(number, "stderr"))?,
        });
    }
    Ok(outputs)
}

/// The first compile of `running` that has ended, by its place there, with
/// its status; `None` while all of them run.
fn first_ended(running: &mut [Running]) -> Option<(usize, io::Result<ExitStatus>)> {
    running
        .iter_mut()
        .enumerate()
        .find_map(|(i, compile)| match compile.child.try_wait() {
            Ok(None) => None,
            Ok(Some(status)) => Some((i, Ok(status))),
            Err(e) => Some((i, Err(e))),
        })
}

fn create(path: &Path) -> Result<File> {
    File::create(path).map_err(|e| Error::file("create", path, e))
}

fn read(path: &Path) -> Result<Vec<u8>> {
    fs::read(path).map_err(|e| Error::file("read", path, e))
}

/// Whether cargo's job limit (`NUM_JOBS`) allows compiles beside the
/// script's own: with one job the units compile one after the other,
/// whatever the jobserver holds.
fn more_jobs_allowed() -> bool {
    env::var("NUM_JOBS").map_or(true, |jobs| jobs.trim() != "1")
}
