# The crates as they would be published: packed, unpacked, and tested from the packages
#
# `cargo package` builds each package from its own files (the macro's
# package and the types' alone, then `trove` against them), then the
# packages' tests run from the unpacked .crate files (trove-core's unit
# tests, and every test of `trove`), in a directory of their own outside the
# repository, with the macro crate and the types' taken from their unpacked
# packages too.

version=$(sed -n 's/^version = "\(.*\)"/\1/p' runtime/Cargo.toml | head -n 1)
# A target directory of its own: the verifying build of a package hashes its
# units as the workspace build does (by path within the workspace), so in the
# shared one it would take over the fingerprints of the workspace's own build
# script, and later edits to build-script/*.rs would go unnoticed there.
package_target=target/package-check
packages=$package_target/package

unpack() {
  for crate in trove-macros trove-core trove; do
    tar -xzf "$packages/$crate-$version.crate" -C "$unpacked" || return 1
  done
  # The registry dependencies on the macro crate and the types' crate
  # resolve to their packages.
  mkdir -p "$unpacked/.cargo" &&
    printf '[patch.crates-io]\ntrove-macros = { path = "%s" }\ntrove-core = { path = "%s" }\n' \
      "$unpacked/trove-macros-$version" "$unpacked/trove-core-$version" >"$unpacked/.cargo/config.toml"
}

# Each package carries the license texts, as files, the same as the
# repository's; and the README it ships, which crates.io shows, gives no
# dependency line with a `path` (that form works only from a checkout).
packed_files() {
  local crate dir readme status=0
  for crate in trove-macros trove-core trove; do
    dir=$unpacked/$crate-$version
    for license in LICENSE-MIT LICENSE-APACHE; do
      if [ -L "$dir/$license" ] || ! cmp -s "$dir/$license" "$license"; then
        echo "$crate: $license is missing or differs from the repository's"
        status=1
      fi
    done
    readme=$(sed -n 's/^readme = "\(.*\)"/\1/p' "$dir/Cargo.toml")
    if [ -z "$readme" ] || [ ! -f "$dir/$readme" ]; then
      echo "$crate: ships no README (readme = \"$readme\")"
      status=1
    elif grep -nE '^[[:space:]]*[A-Za-z0-9_-]+[[:space:]]*=[[:space:]]*\{[^}]*\<path[[:space:]]*=' "$dir/$readme"; then
      echo "$crate: its $readme gives a path dependency (above)"
      status=1
    fi
  done
  return $status
}

# The types' own unit tests, with every feature, so that live mode's and the
# contract's (the package carries contract/) run too; its documentation's
# examples name the types through `trove`, a dev-dependency that the package
# leaves out, and run in the workspace.
unpacked_core_tests() {
  (cd "$unpacked/trove-core-$version" &&
    CARGO_TARGET_DIR="$unpacked/target" cargo test --offline --lib --all-features)
}

unpacked_tests() {
  # The responder's tests, example and benchmark need their feature, which the
  # workspace turns on through a dev-dependency that the package leaves out.
  (cd "$unpacked/trove-$version" && CARGO_TARGET_DIR="$unpacked/target" cargo test --offline --features respond)
}

lane() {
  unpacked=$(mktemp -d "${TMPDIR:-/tmp}/trove-packages-XXXXXX") || return 1
  trap 'rm -rf "$unpacked"' EXIT
  # The std example server, a member for its tests, is not published.
  step "cargo package --workspace (builds all three)" \
    env CARGO_TARGET_DIR="$package_target" cargo package --workspace --exclude trove-serve --offline &&
    step "unpacked packages" unpack &&
    step "license texts and README of each package" packed_files &&
    step "unit tests of the unpacked trove-core package" unpacked_core_tests &&
    step "tests of the unpacked trove package" unpacked_tests
}
