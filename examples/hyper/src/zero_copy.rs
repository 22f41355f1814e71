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
    pub fn of(dir: &'static trove::Dir<'static>) -> StaticBodies {
        let mut bodies: Vec<&'static [u8]> = dir
            .walk()
            .filter_map(|entry| entry.as_file())
            .map(|file| file.contents())
            .filter(|contents| contents.len() >= SPLICE_FROM)
            .collect();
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
            ready!(self.stream.poll_write_ready(cx))?;
            let len = self.in_pipe;
            let moved = self.stream.try_io(Interest::WRITABLE, || {
                let flags = libc::SPLICE_F_NONBLOCK | libc::SPLICE_F_MOVE;
                // SAFETY: both descriptors are open and owned by `self`; no memory is
                // passed.
                let moved = unsafe { libc::splice(from, null_mut(), to, null_mut(), len, flags) };
                usize::try_from(moved).map_err(|_| io::Error::last_os_error())
            });
            match moved {
                Ok(0) => return Poll::Ready(Err(io::ErrorKind::WriteZero.into())),
                Ok(moved) => self.in_pipe -= moved,
                // The socket is full: `poll_write_ready` waits for room.
                Err(error) if error.kind() == io::ErrorKind::WouldBlock => {}
                Err(error) => return Poll::Ready(Err(error)),
            }
        }
        Poll::Ready(Ok(()))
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
        // What comes before the first embedded body goes as usual.
        let before = body.filter(|&body| body > 0).unwrap_or(bufs.len());
        Pin::new(&mut this.stream).poll_write_vectored(cx, &bufs[..before])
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
