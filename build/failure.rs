//! How the build script stops: one message on standard error, exit status 1.
//! Cargo shows that message under "failed to run custom build command".

use std::process::exit;

pub fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    exit(1)
}
