//! The accept loop: a thread per connection, within the limit on connections.

use std::io;
use std::net::TcpListener;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;
use std::thread;
use std::time::Duration;

use crate::connection::{serve_connection, Admission};
use crate::Limits;

/// Accepts connections on `listener` for good, each served on its own thread while
/// fewer than `limits.max_connections` are open; `log` writes a line per request to
/// standard error.
pub fn serve(listener: TcpListener, limits: Limits, log: bool) -> ! {
    let open = Arc::new(AtomicUsize::new(0));
    // Refusing takes a thread too, for as long as the client takes to send its head
    // (within the time for a head); past both limits a connection is closed at once,
    // so a flood of connections cannot pile up threads.
    let refusing = Arc::new(AtomicUsize::new(0));
    loop {
        let stream = match listener.accept() {
            Ok((stream, _)) => stream,
            // The client gave up before we took it; nothing is wrong with the listener.
            Err(error)
                if matches!(
                    error.kind(),
                    io::ErrorKind::ConnectionAborted | io::ErrorKind::Interrupted
                ) =>
            {
                continue
            }
            // Out of descriptors or memory for now: ending the server would hand a
            // flood of connections the outage it aims at, so wait and go on.
            Err(error) => {
                eprintln!("serve: cannot accept a connection: {error}");
                thread::sleep(Duration::from_millis(100));
                continue;
            }
        };
        let max = limits.max_connections;
        let (slot, admission) = match Slot::take(&open, max) {
            Some(slot) => (slot, Admission::Served),
            None => match Slot::take(&refusing, max) {
                Some(slot) => (slot, Admission::Refused),
                None => continue,
            },
        };
        let spawned = thread::Builder::new().spawn(move || {
            serve_connection(&stream, &limits, admission, log);
            drop(slot);
        });
        if let Err(error) = spawned {
            eprintln!("serve: cannot start a thread for a connection: {error}");
        }
    }
}

/// One of the connections allowed at once, given back when dropped.
struct Slot(Arc<AtomicUsize>);

impl Slot {
    fn take(open: &Arc<AtomicUsize>, max: usize) -> Option<Slot> {
        open.fetch_update(Ordering::AcqRel, Ordering::Acquire, |n| {
            (n < max).then_some(n + 1)
        })
        .ok()
        .map(|_| Slot(Arc::clone(open)))
    }
}

impl Drop for Slot {
    fn drop(&mut self) {
        self.0.fetch_sub(1, Ordering::AcqRel);
    }
}
