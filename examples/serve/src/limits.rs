use std::time::Duration;

/// How much a client may ask of the server.
#[derive(Clone, Copy, Debug)]
pub struct Limits {
    /// Bytes of request line and headers, the blank line included.
    pub max_head: usize,
    /// Time from accepting a connection, or from the end of the previous response on
    /// it, until the next request head is in.
    pub head_time: Duration,
    /// Time to hand one whole response to the client.
    pub response_time: Duration,
    /// Connections served at once, each on a thread of its own.
    pub max_connections: usize,
}

impl Limits {
    /// Generous for a browser, small enough that a slow or hostile client cannot tie
    /// the server up for long.
    ///
    /// A connection's thread holds about 20 KiB of memory between requests (what
    /// its stack touched and its buffer for a head): measured with a release build,
    /// 256 kept-alive connections held 7 MiB and 1,024 held 21 MiB. Busy threads
    /// share the cores, so far below the limit each request waits longer for its
    /// turn than it takes to answer, but no connection is refused.
    pub const DEFAULT: Limits = Limits {
        max_head: 8 * 1024,
        head_time: Duration::from_secs(10),
        response_time: Duration::from_secs(30),
        max_connections: 1024,
    };
}
