//! The system's limit on the length of a path, as the macro applies it: a
//! root longer than the system takes is refused with a message that quotes
//! only its start, and an entry whose path is that long is queried whole.

use crate::SourceError;

/// The longest path the system takes, and the unit the macro counts it in.
#[cfg(any(target_os = "linux", target_os = "android"))]
pub(super) const LONGEST_PATH: Option<(usize, &str)> = Some((4095, "bytes"));
#[cfg(any(
    target_vendor = "apple",
    target_os = "freebsd",
    target_os = "openbsd",
    target_os = "netbsd",
    target_os = "dragonfly"
))]
pub(super) const LONGEST_PATH: Option<(usize, &str)> = Some((1023, "bytes"));
#[cfg(windows)]
pub(super) const LONGEST_PATH: Option<(usize, &str)> = Some((32767, "UTF-16 code units"));
#[cfg(not(any(
    target_os = "linux",
    target_os = "android",
    target_vendor = "apple",
    target_os = "freebsd",
    target_os = "openbsd",
    target_os = "netbsd",
    target_os = "dragonfly",
    windows
)))]
pub(super) const LONGEST_PATH: Option<(usize, &str)> = None;

/// How much of a root too long for the system the message quotes.
const QUOTED_ROOT_PREFIX: usize = 256;

/// Rule 1, for a root too long for the system: the macro's own message,
/// which quotes only the root's start.
pub(super) fn refuse_root_too_long(root: &str) -> Result<(), SourceError> {
    let Some((longest, unit)) = LONGEST_PATH else {
        return Ok(());
    };
    let length = if cfg!(windows) {
        root.encode_utf16().count()
    } else {
        root.len()
    };
    if length <= longest {
        return Ok(());
    }
    let mut cut = QUOTED_ROOT_PREFIX.min(root.len());
    while !root.is_char_boundary(cut) {
        cut -= 1;
    }
    Err(SourceError::new(super::messages::root_too_long(
        &root[..cut],
        length,
        unit,
        longest,
    )))
}
