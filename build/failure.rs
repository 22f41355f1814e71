//! How the build script stops: one message on standard error, exit status 1.
//! Cargo shows that message under "failed to run custom build command".

use std::process::exit;

use crate::jobserver;

pub fn fail(message: &str) -> ! {
    // Exiting runs no destructors: a jobserver token held now would be lost
    // to cargo for the rest of the build.
    jobserver::give_back();
    eprintln!("error: {message}");
    exit(1)
}
