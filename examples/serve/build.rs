//! The build script of the example servers: the site they embed is `examples/site`,
//! unless `TROVE_EXAMPLE_SITE` names another directory (the serving benchmark embeds
//! larger files). A change to the variable or under the directory rebuilds the server.

fn main() {
    let site = std::env::var("TROVE_EXAMPLE_SITE").unwrap_or_else(|_| {
        let package = std::env::var("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR");
        format!("{package}/../site")
    });
    println!("cargo:rerun-if-env-changed=TROVE_EXAMPLE_SITE");
    println!("cargo:rerun-if-changed={site}");
    println!("cargo:rustc-env=TROVE_EXAMPLE_SITE={site}");
}
