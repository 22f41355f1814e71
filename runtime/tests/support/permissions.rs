//! Making a child process obey permission bits when the tests run as root,
//! for the tests of unreadable directories and files.

use std::ffi::{c_int, c_ulong};
use std::io;
use std::os::unix::process::CommandExt;
use std::process::Command;

/// `PR_CAPBSET_DROP` and the two capabilities that let root read any
/// directory whatever its permission bits (linux/prctl.h, capability.h).
const PR_CAPBSET_DROP: c_int = 24;
const CAP_DAC_OVERRIDE: c_ulong = 1;
const CAP_DAC_READ_SEARCH: c_ulong = 2;

extern "C" {
    fn prctl(option: c_int, ...) -> c_int;
}

/// Makes the compiler child obey permission bits even when the tests run as
/// root: it loses, for itself and what it executes, the capabilities that
/// bypass them. It keeps root's identity, so it still reaches the toolchain
/// and the build under root's home.
pub fn obey_permission_bits(command: &mut Command) {
    let drop_capabilities = || {
        for capability in [CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH] {
            // SAFETY: prctl only changes this (forked, not yet executed)
            // process's capability bounding set; it touches no memory of
            // ours and is safe to call between fork and exec.
            if unsafe {
                prctl(
                    PR_CAPBSET_DROP,
                    capability,
                    0 as c_ulong,
                    0 as c_ulong,
                    0 as c_ulong,
                )
            } != 0
            {
                return Err(io::Error::last_os_error());
            }
        }
        Ok(())
    };
    // SAFETY: the closure only calls prctl, which is async-signal-safe, and
    // allocates nothing.
    unsafe { command.pre_exec(drop_capabilities) };
}

/// Whether a child can give up the capabilities; a container may not allow it.
pub fn can_drop_capabilities() -> bool {
    let mut unprivileged_true = Command::new("true");
    obey_permission_bits(&mut unprivileged_true);
    unprivileged_true
        .output()
        .is_ok_and(|ran| ran.status.success())
}
