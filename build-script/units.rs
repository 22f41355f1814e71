//! The library's translation units, as `src/units.txt` lists them, and
//! compiling them as the free jobs allow. Every build compiles the same
//! units, at any `-j`: a free jobserver token only lets a unit start beside
//! the others instead of after them. Each unit includes its sources whole,
//! inside the compiler checks, so the standard headers are parsed once per
//! unit; most of a unit's cost is those headers, which is why the list has
//! few units.

use std::env;
use std::fs::File;
use std::path::{Path, PathBuf};
use std::process::{Child, ExitStatus, Output};
use std::thread;
use std::time::Duration;

use crate::error::{self, Error, Result};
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
    let text = error::read_text(list)?;
    match parse_units(&text) {
        Ok(units) => Ok(units),
        Err(e) => Err(Error::new(format!("{}: {}", list.display(), e.0))),
    }
}

fn at(number: usize, what: &str) -> Error {
    Error::new(format!("line {}: {what}", number + 1))
}

fn is_unit_name(name: &str) -> bool {
    for b in name.bytes() {
        if !b.is_ascii_alphanumeric() && b != b'_' {
            return false;
        }
    }
    true
}

fn parse_units(text: &str) -> Result<Vec<Unit>> {
    let mut units: Vec<Unit> = Vec::new();
    for (number, line) in text.lines().enumerate() {
        let mut words = line.split_whitespace();
        let first = match words.next() {
            Some(word) if !word.starts_with('#') => word,
            _ => continue,
        };
        if first == "unit" {
            let Some(name) = words.next() else {
                return Err(at(number, "a unit without a name"));
            };
            let mut taken = false;
            for unit in &units {
                taken |= unit.name == name;
            }
            if !is_unit_name(name) || taken {
                return Err(at(number, &format!("`{name}` cannot name a unit: names are words of letters, digits and `_`, each used once")));
            }
            let mut flags = Vec::new();
            for flag in words {
                flags.push(flag.to_string());
            }
            units.push(Unit {
                name: name.to_string(),
                flags,
                sources: Vec::new(),
            });
        } else if words.next().is_some() {
            return Err(at(number, "one source per line"));
        } else {
            let Some(unit) = units.last_mut() else {
                return Err(at(number, "a source before the first `unit` line"));
            };
            unit.sources.push(first.to_string());
        }
    }
    for unit in &units {
        if unit.sources.is_empty() {
            return Err(Error::new(format!(
                "the unit `{}` has no sources",
                unit.name
            )));
        }
    }
    if units.is_empty() {
        return Err(Error::new("no unit".to_string()));
    }
    Ok(units)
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

/// Starts a unit's compile with its standard output and error going to
/// the two files given.
pub type Start<'a> = dyn Fn(&Unit, File, File) -> Result<Child> + 'a;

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
    start: &Start,
) -> Result<Vec<Output>> {
    let server = if more_jobs_allowed() { server } else { None };
    let mut running: Vec<Running> = Vec::new();
    let mut statuses: Vec<Option<ExitStatus>> = Vec::new();
    let mut next = 0;
    let mut error = None;
    loop {
        // Start what the free jobs allow: the first compile on the
        // script's own job, each other on a token free now.
        while error.is_none() && next < units.len() {
            let token = if running.is_empty() {
                None
            } else {
                match server {
                    Some(server) => match server.try_acquire() {
                        Some(token) => Some(token),
                        None => break,
                    },
                    None => break,
                }
            };
            match start_one(&units[next], out_dir, start) {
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
        let (i, ended) = if more_may_start {
            match first_ended(&mut running) {
                Some(ended) => ended,
                None => {
                    thread::sleep(POLL);
                    continue;
                }
            }
        } else {
            (0, running[0].child.wait())
        };
        let done = running.remove(i);
        if done.token.is_none() {
            // The script's own job is free: a compile that runs on a token
            // takes it over, and the token goes back at once.
            for moving in running.iter_mut() {
                if moving.token.is_some() {
                    moving.token = None;
                    break;
                }
            }
        }
        match ended {
            Ok(status) => {
                if !status.success() {
                    next = units.len();
                }
                while statuses.len() <= done.number {
                    statuses.push(None);
                }
                statuses[done.number] = Some(status);
            }
            // A compile whose end cannot be seen is given up on, its token
            // given back; the others are waited for.
            Err(e) => {
                if error.is_none() {
                    error = Some(Error::new(format!("cannot wait for the C++ compiler: {e}")));
                }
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
            stdout: error::read_bytes(&log(out_dir, &units[number], "stdout"))?,
            stderr: error::read_bytes(&log(out_dir, &units[number], "stderr"))?,
        });
    }
    Ok(outputs)
}

/// Where a unit's compiler writes its `stream` ("stdout" or "stderr").
fn log(out_dir: &Path, unit: &Unit, stream: &str) -> PathBuf {
    out_dir.join(format!("trove_{}.{stream}", unit.name))
}

fn start_one(unit: &Unit, out_dir: &Path, start: &Start) -> Result<Child> {
    let stdout = error::create(&log(out_dir, unit, "stdout"))?;
    let stderr = error::create(&log(out_dir, unit, "stderr"))?;
    start(unit, stdout, stderr)
}

/// The first compile of `running` that has ended, by its place there, with
/// its status; `None` while all of them run.
fn first_ended(running: &mut [Running]) -> Option<(usize, std::io::Result<ExitStatus>)> {
    for (i, compile) in running.iter_mut().enumerate() {
        match compile.child.try_wait() {
            Ok(None) => {}
            Ok(Some(status)) => return Some((i, Ok(status))),
            Err(e) => return Some((i, Err(e))),
        }
    }
    None
}

/// Whether cargo's job limit (`NUM_JOBS`) allows compiles beside the
/// script's own: with one job the units compile one after the other,
/// whatever the jobserver holds.
fn more_jobs_allowed() -> bool {
    match env::var("NUM_JOBS") {
        Ok(jobs) => jobs.trim() != "1",
        Err(_) => true,
    }
}
