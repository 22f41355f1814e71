//! Bodies sent the way a static file server sends a file: the kernel is handed the
//! pages of the embedded bytes (`vmsplice` into a pipe, then `splice` into the socket)
//! instead of copying them into socket buffers. Only bytes that lie in the tree's
//! files go this way: they are `&'static [u8]`, so they never change or go away while
//! the kernel holds their pages. Everything else (hyper's heads, small bodies) is
//! written as usual.
//!
//! The pipe is part of the way to the peer: bytes in it count as written, and every
//! later write, flush or shutdown first moves them on, so the order stays the order
//! hyper wrote in.

use std::io::{self, IoSlice};
use std::os::fd::{AsRawFd, FromRawFd, OwnedFd};
use std::pin::Pin;
use std::ptr::null_mut;
use std::task::{ready, Context, Poll};

use tokio::io::{AsyncRead, AsyncWrite, Interest, ReadBuf};
use tokio::net::TcpStream;

/// Bodies shorter than this are written as usual: two calls cost more than a copy.
const SPLICE_FROM: usize = 16 * 1024;
/// The pipe's capacity asked for; a turn moves at most this much of one body.
const PIPE_BYTES: libc::c_int = 1024 * 1024;

/// The address ranges of the tree's file contents, sorted, to tell embedded bytes from
/// any others.
pub struct StaticBodies(Vec<&'static [u8]>);

impl StaticBodies {
    /// The contents of every file in `dir`.
    pub fn of(dir: &'static trove::Dir<'static>) -> StaticBodies {
        StaticBodies::new(
            dir.walk()
                .filter_map(|entry| entry.as_file())
                .map(|file| file.contents()),
        )
    }

    fn new(bodies: impl Iterator<Item = &'static [u8]>) -> StaticBodies {
        let mut bodies: Vec<_> = bodies.filter(|body| body.len() >= SPLICE_FROM).collect();
        bodies.sort_by_key(|body| body.as_ptr());
        StaticBodies(bodies)
    }

    /// Whether `bytes` lie wholly inside one embedded file.
    fn holds(&self, bytes: &[u8]) -> bool {
        let start = bytes.as_ptr() as usize;
        let after = self
            .0
            .partition_point(|body| body.as_ptr() as usize <= start);
        after > 0 && {
            let body = self.0[after - 1];
            start + bytes.len() <= body.as_ptr() as usize + body.len()
        }
    }
}

/// A connection whose embedded bodies go out through a pipe of its own.
pub struct ZeroCopyStream {
    stream: TcpStream,
    bodies: &'static StaticBodies,
    pipe: Pipe,
    /// Bytes in the pipe not yet in the socket.
    in_pipe: usize,
}

enum Pipe {
    /// Made when the first embedded body is written.
    NotYet,
    /// The read end and the write end.
    Open(OwnedFd, OwnedFd),
    /// The system refused a pipe or `vmsplice` (a sandbox, say): bodies are copied.
    Refused,
}

impl ZeroCopyStream {
    pub fn new(stream: TcpStream, bodies: &'static StaticBodies) -> ZeroCopyStream {
        ZeroCopyStream {
            stream,
            bodies,
            pipe: Pipe::NotYet,
            in_pipe: 0,
        }
    }

    /// Moves what the pipe holds into the socket; ready once the pipe is empty.
    fn poll_drain(&mut self, cx: &mut Context<'_>) -> Poll<io::Result<()>> {
        let Pipe::Open(read_end, _) = &self.pipe else {
            return Poll::Ready(Ok(()));
        };
        let (from, to) = (read_end.as_raw_fd(), self.stream.as_raw_fd());
        while self.in_pipe > 0 {
            let len = self.in_pipe;
            let flags = libc::SPLICE_F_NONBLOCK | libc::SPLICE_F_MOVE;
            // SAFETY: both descriptors are open and owned by `self`; no memory is passed.
            let splice = || unsafe { libc::splice(from, null_mut(), to, null_mut(), len, flags) };
            match ready!(poll_socket_call(&self.stream, cx, splice))? {
                0 => return Poll::Ready(Err(io::ErrorKind::WriteZero.into())),
                moved => self.in_pipe -= moved,
            }
        }
        Poll::Ready(Ok(()))
    }

    /// Writes `bufs` as more to come: the kernel sends them with what follows.
    fn poll_send_more(
        &mut self,
        cx: &mut Context<'_>,
        bufs: &[IoSlice<'_>],
    ) -> Poll<io::Result<usize>> {
        let to = self.stream.as_raw_fd();
        // SAFETY: an `IoSlice` has the layout of an `iovec`; the message only points at
        // `bufs`, which outlive the call.
        let send = || unsafe {
            let mut message: libc::msghdr = std::mem::zeroed();
            message.msg_iov = bufs.as_ptr() as *mut libc::iovec;
            message.msg_iovlen = bufs.len() as _;
            libc::sendmsg(
                to,
                &message,
                libc::MSG_MORE | libc::MSG_NOSIGNAL | libc::MSG_DONTWAIT,
            )
        };
        poll_socket_call(&self.stream, cx, send)
    }

    /// Puts the pages of `body`, an embedded file's bytes, into the (empty) pipe, as
    /// many as it takes, and starts them on their way: the count taken, or `None`
    /// where the system has no pipe or `vmsplice` to give.
    fn give_pages(&mut self, cx: &mut Context<'_>, body: &[u8]) -> Option<Poll<io::Result<usize>>> {
        if let Pipe::NotYet = self.pipe {
            self.pipe = make_pipe().map_or(Pipe::Refused, |(read, write)| Pipe::Open(read, write));
        }
        let Pipe::Open(_, write_end) = &self.pipe else {
            return None;
        };
        let pages = libc::iovec {
            iov_base: body.as_ptr() as *mut libc::c_void,
            iov_len: body.len(),
        };
        // SAFETY: the kernel keeps references to these pages until the peer has the
        // bytes. They are an embedded file's (`StaticBodies::holds`): `&'static`, read
        // only, never freed, so what is sent is what was asked for.
        let taken =
            unsafe { libc::vmsplice(write_end.as_raw_fd(), &pages, 1, libc::SPLICE_F_NONBLOCK) };
        let Ok(taken @ 1..) = usize::try_from(taken) else {
            self.pipe = Pipe::Refused;
            return None;
        };
        self.in_pipe = taken;
        // What the socket does not take now waits in the pipe for the next call.
        match self.poll_drain(cx) {
            Poll::Ready(Err(error)) => Some(Poll::Ready(Err(error))),
            _ => Some(Poll::Ready(Ok(taken))),
        }
    }
}

/// Makes `call`, a non-blocking system call that writes to `stream`'s socket, once
/// the socket has room, waiting again as often as the socket turns out full: the
/// count the call gives.
fn poll_socket_call(
    stream: &TcpStream,
    cx: &mut Context<'_>,
    mut call: impl FnMut() -> isize,
) -> Poll<io::Result<usize>> {
    loop {
        ready!(stream.poll_write_ready(cx))?;
        let result = stream.try_io(Interest::WRITABLE, || {
            usize::try_from(call()).map_err(|_| io::Error::last_os_error())
        });
        match result {
            // `try_io` has cleared the readiness: the next poll waits for room.
            Err(error) if error.kind() == io::ErrorKind::WouldBlock => {}
            result => return Poll::Ready(result),
        }
    }
}

/// A non-blocking pipe, as large as the system lets it be made (a smaller one only
/// means more calls per body).
fn make_pipe() -> io::Result<(OwnedFd, OwnedFd)> {
    let mut ends = [0; 2];
    // SAFETY: `ends` has room for the two descriptors `pipe2` writes.
    if unsafe { libc::pipe2(ends.as_mut_ptr(), libc::O_NONBLOCK | libc::O_CLOEXEC) } != 0 {
        return Err(io::Error::last_os_error());
    }
    // SAFETY: `pipe2` succeeded, so both are open descriptors that nothing else owns.
    let (read_end, write_end) =
        unsafe { (OwnedFd::from_raw_fd(ends[0]), OwnedFd::from_raw_fd(ends[1])) };
    // SAFETY: a plain fcntl on a descriptor just made; where it fails the pipe keeps
    // its default size.
    unsafe { libc::fcntl(write_end.as_raw_fd(), libc::F_SETPIPE_SZ, PIPE_BYTES) };
    Ok((read_end, write_end))
}

impl AsyncWrite for ZeroCopyStream {
    fn poll_write(
        self: Pin<&mut Self>,
        cx: &mut Context<'_>,
        buf: &[u8],
    ) -> Poll<io::Result<usize>> {
        self.poll_write_vectored(cx, &[IoSlice::new(buf)])
    }

    fn poll_write_vectored(
        self: Pin<&mut Self>,
        cx: &mut Context<'_>,
        bufs: &[IoSlice<'_>],
    ) -> Poll<io::Result<usize>> {
        let this = self.get_mut();
        ready!(this.poll_drain(cx))?;
        let bufs = &bufs[bufs.iter().take_while(|buf| buf.is_empty()).count()..];
        let body = match this.pipe {
            Pipe::Refused => None,
            _ => bufs
                .iter()
                .position(|buf| buf.len() >= SPLICE_FROM && this.bodies.holds(buf)),
        };
        if body == Some(0) {
            if let Some(given) = this.give_pages(cx, &bufs[0]) {
                return given;
            }
        }
        match body {
            // A head before a body: held back (`MSG_MORE`) until the body's pages join
            // it, so that the peer gets both in one segment and wakes once, as a
            // file server's corked head and `sendfile` arrive.
            Some(body) if body > 0 => this.poll_send_more(cx, &bufs[..body]),
            _ => Pin::new(&mut this.stream).poll_write_vectored(cx, bufs),
        }
    }

    fn is_write_vectored(&self) -> bool {
        true
    }

    fn poll_flush(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<io::Result<()>> {
        let this = self.get_mut();
        ready!(this.poll_drain(cx))?;
        Pin::new(&mut this.stream).poll_flush(cx)
    }

    fn poll_shutdown(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<io::Result<()>> {
        let this = self.get_mut();
        ready!(this.poll_drain(cx))?;
        Pin::new(&mut this.stream).poll_shutdown(cx)
    }
}

impl AsyncRead for ZeroCopyStream {
    fn poll_read(
        self: Pin<&mut Self>,
        cx: &mut Context<'_>,
        buf: &mut ReadBuf<'_>,
    ) -> Poll<io::Result<()>> {
        Pin::new(&mut self.get_mut().stream).poll_read(cx, buf)
    }
}

#[cfg(test)]
mod tests {
    use std::io::Read;

    use tokio::io::AsyncWriteExt;

    use super::*;

    /// `len` bytes of a pattern that shows a byte out of place, never freed or changed
    /// (as an embedded file's are).
    fn leaked(len: usize, seed: usize) -> &'static [u8] {
        let bytes: Vec<u8> = (0..len).map(|i| ((i * 7 + seed) % 251) as u8).collect();
        Box::leak(bytes.into_boxed_slice())
    }

    #[test]
    fn only_bytes_inside_one_file_count_as_embedded() {
        // `first` is listed as a file, and the bytes after it in memory are not.
        let (memory, second) = (leaked(128 * 1024, 1), leaked(64 * 1024, 2));
        let first = &memory[..64 * 1024];
        let small = leaked(SPLICE_FROM - 1, 3);
        let bodies = StaticBodies::new([second, small, first].into_iter());
        let copy = first.to_vec();
        let cases: [(&str, &[u8], bool); 7] = [
            ("a whole file", first, true),
            ("its tail", &first[1000..], true),
            ("a slice inside", &second[5..70], true),
            ("an empty slice at its end", &second[second.len()..], true),
            ("a file too small to list", small, false),
            ("the same bytes elsewhere", &copy, false),
            (
                "a slice that runs past the file",
                &memory[60 * 1024..70 * 1024],
                false,
            ),
        ];
        for (what, bytes, embedded) in cases {
            assert_eq!(bodies.holds(bytes), embedded, "{what}");
        }
    }

    #[test]
    fn embedded_pages_reach_a_slow_reader_in_order_with_copied_bytes_between() {
        let body = leaked(3 * 1024 * 1024 + 123, 5);
        let bodies: &'static StaticBodies =
            Box::leak(Box::new(StaticBodies::new([body].into_iter())));
        let runtime = tokio::runtime::Builder::new_current_thread()
            .enable_io()
            .build()
            .unwrap();
        let listener = std::net::TcpListener::bind("127.0.0.1:0").unwrap();
        let address = listener.local_addr().unwrap();
        // The reader takes small bites with pauses, so that the socket fills and the
        // pipe is left holding pages between calls.
        let reader = std::thread::spawn(move || {
            let mut peer = std::net::TcpStream::connect(address).unwrap();
            let (mut received, mut bite) = (Vec::new(), [0; 4096]);
            loop {
                match peer.read(&mut bite).unwrap() {
                    0 => return received,
                    n => received.extend_from_slice(&bite[..n]),
                }
                if received.len() % (256 * 1024) < 4096 {
                    std::thread::sleep(std::time::Duration::from_millis(2));
                }
            }
        });
        let (accepted, _) = listener.accept().unwrap();
        accepted.set_nonblocking(true).unwrap();
        runtime.block_on(async {
            let stream = TcpStream::from_std(accepted).unwrap();
            let mut stream = ZeroCopyStream::new(stream, bodies);
            // As hyper writes: a head and a body in one call, then the next answer.
            for (head, part) in [
                (&b"HEAD-1"[..], body),
                (b"HEAD-2", &body[17..]),
                (b"HEAD-3", body),
            ] {
                let mut slices = [IoSlice::new(head), IoSlice::new(part)];
                let mut slices = &mut slices[..];
                while !slices.is_empty() {
                    let written = stream.write_vectored(slices).await.unwrap();
                    IoSlice::advance_slices(&mut slices, written);
                }
            }
            assert!(
                matches!(stream.pipe, Pipe::Open(..)),
                "the bodies went by copy"
            );
            stream.write_all(b"END").await.unwrap();
            stream.shutdown().await.unwrap();
        });
        let expected = [
            &b"HEAD-1"[..],
            body,
            b"HEAD-2",
            &body[17..],
            b"HEAD-3",
            body,
            b"END",
        ]
        .concat();
        let received = reader.join().unwrap();
        assert_eq!(received.len(), expected.len());
        assert!(received == expected, "the bytes arrived out of order");
    }
}
