# Every crate of the workspace through cargo: unit, integration and doc tests
lane() {
  step "Rust tests (cargo test --workspace)" cargo test --workspace --offline
}
