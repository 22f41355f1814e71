# Formatting and lints: rustfmt, clippy, rustdoc, clang-format
#
# clippy also holds the code to the declared rust-version.

lint() {
  cargo fmt --all --check &&
    cargo clippy --workspace --all-targets --offline -- -D warnings -D clippy::incompatible_msrv &&
    RUSTDOCFLAGS="-D warnings" cargo doc --workspace --no-deps --offline &&
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}

lane() {
  step "lints: rustfmt, clippy, rustdoc, clang-format" lint
}
