# The compiler floor of a full run: an incremental `cargo build` (source
# touched, dependencies built) of a crate that calls trove::trove! on 10,000
# files of 2 KiB, against the same crate with the expansion pasted in by hand;
# on nightly, that build with the macro reporting its inputs against it
# without; and, where valgrind is installed, the instructions that rustc
# executes in it, with the macro's own share taken apart.

# The tree of the compiler floor's crates.
compiler_floor_tree=$trees/crate-10k-2KiB

# rustc_command CRATE: the rustc command line with which cargo rebuilds
# CRATE after its source is touched.
rustc_command() {
  touch "$work/crates/$1/src/main.rs"
  (cd "$work/crates/$1" && CARGO_TARGET_DIR="$work/target-$1" cargo build --offline -v 2>&1) |
    sed -n 's/^ *Running `\(.*rustc .*\)`$/\1/p' | tail -1
}

# instructions CRATE: runs that rustc command under callgrind and prints the
# instructions it executed; the profile is left in $work/callgrind-CRATE.
instructions() {
  local command
  command=$(rustc_command "$1")
  touch "$work/crates/$1/src/main.rs"
  (cd "$work/crates/$1" && eval "valgrind --tool=callgrind --callgrind-out-file='$work/callgrind-$1' $command" 2>&1) |
    sed -n 's/.*I *refs: *//p' | tr -d ,
}

# inclusive FUNCTION: the instructions spent in FUNCTION and all it called,
# in the macro crate's profile.
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind-macro" 2>/dev/null |
    awk -v f="$1" '!found && $0 ~ f { gsub(",", "", $1); print $1; found = 1 }'
}

millions() { awk -v n="$1" 'BEGIN { printf "%.1f M", n / 1e6 }'; }

compiler_floor_section() {
  local tree=$compiler_floor_tree crate hand_ms macro_ms wall_ratio hand_cpu macro_cpu cpu_ratio tree_walk_ms
  echo
  echo "### The compiler floor: incremental cargo build"
  echo
  make_crate macro "trove::trove!(\"$tree\")"
  make_crate hand "$("$expand" "$tree")"
  for crate in macro hand; do
    log "first build of the $crate crate"
    (cd "$work/crates/$crate" && CARGO_TARGET_DIR="$work/target-$crate" cargo build --offline -q)
  done
  read -r hand_ms macro_ms wall_ratio < <(paired wall "$build_rounds" "$(incremental hand)" "$(incremental macro)")
  read -r hand_cpu macro_cpu cpu_ratio < <(paired cpu "$build_rounds" "$(incremental hand)" "$(incremental macro)")
  read -r _ tree_walk_ms _ < <(paired cpu "$rounds" true "'$expand' '$tree'")
  echo '| crate (10,000 files of 2 KiB) | wall ms | CPU ms |'
  echo '|---|---|---|'
  echo "| expansion pasted in by hand | $hand_ms | $hand_cpu |"
  echo "| \`trove::trove!\` | $macro_ms | $macro_cpu |"
  echo "| ratio | $(two_places "$wall_ratio") | $(two_places "$cpu_ratio") |"
  echo
  echo "The walk alone (trove-expand on the same tree) takes $tree_walk_ms ms of CPU."
}

# nightly_incremental TARGET RUSTFLAGS: the macro crate's incremental build on
# nightly, in its own target directory.
nightly_incremental() {
  echo "touch '$work/crates/macro/src/main.rs' && cd '$work/crates/macro' &&" \
    "RUSTFLAGS='$2' CARGO_TARGET_DIR='$work/$1' rustup run nightly cargo build --offline -q"
}

# tracking_section: the compiler floor's macro crate on nightly, with the
# macro reporting its inputs to the compiler against it without.
tracking_section() {
  local tree=$compiler_floor_tree untracked tracked off_ms on_ms track_wall off_cpu on_cpu track_cpu
  echo
  echo "### Rebuild tracking: the same incremental build on nightly"
  echo
  if rustup run nightly rustc --version >/dev/null 2>&1; then
    # With no features allowed, the build script's tracking check fails and
    # the macro is built without tracking: the one difference between the two sides.
    untracked=$(nightly_incremental target-nightly-untracked -Zallow-features=)
    tracked=$(nightly_incremental target-nightly-tracked '')
    log "first nightly builds of the macro crate"
    eval "$untracked" && eval "$tracked"
    read -r off_ms on_ms track_wall < <(paired wall "$build_rounds" "$untracked" "$tracked")
    read -r off_cpu on_cpu track_cpu < <(paired cpu "$build_rounds" "$untracked" "$tracked")
    echo "$(rustup run nightly rustc --version). The tree has $(find "$tree" -type d | wc -l)" \
      "directories; the compiler is told the outermost one, which cargo then scans whole."
    echo
    echo '| crate (10,000 files of 2 KiB), nightly | wall ms | CPU ms |'
    echo '|---|---|---|'
    echo "| macro built without tracking | $off_ms | $off_cpu |"
    echo "| macro reporting its inputs | $on_ms | $on_cpu |"
    echo "| ratio | $(two_places "$track_wall") | $(two_places "$track_cpu") |"
  else
    echo "No nightly toolchain (\`rustup run nightly\` fails): not measured."
  fi
}

# instructions_section: rustc's instructions in the compiler floor's builds,
# under callgrind, where valgrind is installed and TROVE_BENCH_CALLGRIND is not 0.
instructions_section() {
  local hand_ir macro_ir entry_ir adapter_ir
  if [[ ${TROVE_BENCH_CALLGRIND:-1} != 0 ]] && command -v valgrind >/dev/null; then
    log "counting rustc's instructions under callgrind"
    hand_ir=$(instructions hand)
    macro_ir=$(instructions macro)
    entry_ir=$(inclusive ':trove_expand ')
    adapter_ir=$(inclusive 'trove_macros::host::expand ')
    echo
    echo "Instructions that rustc executes in the same incremental build (callgrind; the linker and the kernel not counted):"
    echo
    echo '| | instructions | share of the hand-expanded build |'
    echo '|---|---|---|'
    echo "| expansion pasted in by hand | $(millions "$hand_ir") | 1.000 |"
    echo "| \`trove::trove!\` | $(millions "$macro_ir") | $(awk -v a="$macro_ir" -v b="$hand_ir" 'BEGIN { printf "%.3f", a / b }') |"
    echo "| of which the walk (the C++ entry \`trove_expand\`) | $(millions "$entry_ir") | $(awk -v a="$entry_ir" -v b="$hand_ir" 'BEGIN { printf "%.3f", a / b }') |"
    echo "| of which the Rust adapter around it | $(millions $((adapter_ir - entry_ir))) | $(awk -v a="$((adapter_ir - entry_ir))" -v b="$hand_ir" 'BEGIN { printf "%.3f", a / b }') |"
    echo "| of which the compiler, for tokens that a macro made | $(millions $((macro_ir - hand_ir - adapter_ir))) | $(awk -v a="$((macro_ir - hand_ir - adapter_ir))" -v b="$hand_ir" 'BEGIN { printf "%.3f", a / b }') |"
  fi
}
