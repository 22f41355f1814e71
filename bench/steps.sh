# What every stage of bench/run uses (sourced, not run): the bench directory
# and its trees, the Release trove-expand, the timing of paired rounds and
# their medians, the numbers' formats, and the crates that the builds time.
#
# Set by bench/run before this is sourced: repo, the repository's root.

work=${TROVE_BENCH_DIR:-/tmp/trove-bench}
rounds=${TROVE_BENCH_ROUNDS:-21}
build_rounds=${TROVE_BENCH_BUILD_ROUNDS:-21}
trees=$work/trees
expand=$work/build/trove-expand
mkdir -p "$trees"

log() { echo "bench: $*" >&2; }

build_trove_expand() {
  log "building trove-expand (Release) in $work/build"
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$repo" -B "$work/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/build" --target trove-expand >/dev/null
}

# fill DIR COUNT SIZE: COUNT files of SIZE bytes in DIR, named f00000...
fill() {
  head -c $(($2 * $3)) /dev/urandom | (cd "$1" && split -b "$3" -d -a 5 - f)
}

# make_wide NAME DIRS FILES SIZE: DIRS directories of FILES files each.
make_wide() {
  local top=$trees/$1 d
  [[ -e $top.done ]] && return
  log "making $1"
  rm -rf "$top" && mkdir -p "$top"
  for ((d = 0; d < $2; d++)); do
    mkdir "$top/$(printf 'd%04d' $d)"
    fill "$top/$(printf 'd%04d' $d)" "$3" "$4"
  done
  touch "$top.done"
}

# make_deep NAME DEPTH FILES: a chain of DEPTH directories, FILES files in each.
make_deep() {
  local top=$trees/$1
  [[ -e $top.done ]] && return
  log "making $1"
  rm -rf "$top" && mkdir -p "$top"
  (
    cd "$top"
    for ((i = 0; i < $2; i++)); do
      fill . "$3" 64
      mkdir d && cd d
    done
  )
  touch "$top.done"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pick KIND: the milliseconds of one `time` line (real, user, system): wall
# time, or cpu time (user + system of the command and its children).
pick() { awk -v kind="$1" '{ print (kind == "wall" ? $1 : $2 + $3) * 1000 }'; }

# paired KIND ROUNDS A B: runs A then B, ROUNDS times after one untimed round
# of each, and prints the median time of A, the median time of B (ms) and the
# median over the rounds of B's time over A's.
paired() {
  local kind=$1 count=$2 a=$3 b=$4 i x y TIMEFORMAT='%3R %3U %3S'
  local times_a='' times_b='' ratios=''
  eval "$a" >/dev/null 2>&1
  eval "$b" >/dev/null 2>&1
  for ((i = 0; i < count; i++)); do
    x=$({ time eval "$a" >/dev/null 2>&1; } 2>&1 | pick "$kind")
    y=$({ time eval "$b" >/dev/null 2>&1; } 2>&1 | pick "$kind")
    times_a+="$x " times_b+="$y " ratios+="$(awk -v x="$x" -v y="$y" 'BEGIN { print y / x }') "
  done
  echo "$(tr ' ' '\n' <<<"$times_a" | grep . | median)" \
    "$(tr ' ' '\n' <<<"$times_b" | grep . | median)" \
    "$(tr ' ' '\n' <<<"$ratios" | grep . | median)"
}

# column FILE N: the median of field N of FILE's lines.
column() { awk -v n="$2" '{ print $n }' "$1" | median; }

# spread FILE N [PLACES]: "min / median / max" of field N of FILE's lines,
# the median with PLACES decimals (none: as it is).
spread() {
  local values
  values=$(awk -v n="$2" '{ print $n }' "$1" | sort -g)
  awk -v p="${3:-}" -v m="$(median <<<"$values")" 'NR == 1 { lo = $1 } { hi = $1 }
    END { f = p == "" ? "%s" : "%." p "f"; printf f " / " f " / " f, lo, m, hi }' <<<"$values"
}

# jobs_label JOBS: a table's name for a build's -j: the number, or "default"
# with the cores it stands for.
jobs_label() { if [[ $1 == default ]]; then echo "default ($(nproc))"; else echo "$1"; fi; }

two_places() { awk -v r="$1" 'BEGIN { printf "%.2f", r }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

# make_crate NAME BODY: a binary crate that depends on the runtime and holds
# `static TREE: trove::Dir<'static> = BODY;`.
make_crate() {
  local crate=$work/crates/$1
  mkdir -p "$crate/src"
  cat >"$crate/Cargo.toml" <<EOF
[package]
name = "bench-$1"
version = "0.1.0"
edition = "2021"

[dependencies]
trove = { path = "$repo/runtime" }
EOF
  {
    printf "static TREE: trove::Dir<'static> = %s;\n\n" "$2"
    cat <<'EOF'
fn main() {
    let bytes: usize = TREE.walk().filter_map(|e| e.as_file()).map(|f| f.contents().len()).sum();
    println!("{bytes}");
}
EOF
  } >"$crate/src/main.rs"
}

# incremental CRATE: the command that rebuilds CRATE after touching its
# source; the touch is timed too, and costs the same on both sides.
incremental() {
  echo "touch '$work/crates/$1/src/main.rs' && cd '$work/crates/$1' &&" \
    "CARGO_TARGET_DIR='$work/target-$1' cargo build --offline -q"
}

# cold_base_commit: the commit to compare against when none is given: where
# this branch left main, or the commit before HEAD when HEAD is on main.
cold_base_commit() {
  local head base
  head=$(git -C "$repo" rev-parse HEAD)
  base=$(git -C "$repo" merge-base HEAD main 2>/dev/null || true)
  if [[ -z $base || $base == "$head" ]]; then base=$(git -C "$repo" rev-parse HEAD~); fi
  echo "$base"
}

# check_out_base DIR COMMIT: DIR emptied, and COMMIT checked out beside this tree
# in DIR/base-tree (`git worktree`) until release_base DIR or the end of the run.
check_out_base() {
  # A run that was stopped leaves its checkout registered.
  git -C "$repo" worktree remove --force "$1/base-tree" 2>/dev/null || true
  rm -rf "$1" && mkdir -p "$1"
  git -C "$repo" worktree add -q --detach "$1/base-tree" "$2"
  # The path is fixed now: the caller's locals are gone when the trap runs.
  # shellcheck disable=SC2064
  trap "git -C '$repo' worktree remove --force '$1/base-tree'" EXIT
}

# release_base DIR: removes the checkout that check_out_base DIR made.
release_base() {
  git -C "$repo" worktree remove --force "$1/base-tree"
  trap - EXIT
}

# package_trove ROOT DIR: ROOT's three crates as users get them, packaged by
# `cargo package` and unpacked into DIR.
package_trove() {
  local crate
  mkdir -p "$2"
  (cd "$1" && CARGO_TARGET_DIR="$2/package-target" cargo package --offline -q --no-verify \
    --allow-dirty -p trove-macros -p trove-core -p trove 2>/dev/null)
  for crate in "$2"/package-target/package/*.crate; do tar -xzf "$crate" -C "$2"; done
}

# trove_patch DIR: the manifest lines that take trove's three crates from
# DIR (as package_trove unpacks them) in place of the registry's. A patch to
# a path makes them local packages, which cargo compiles incrementally; a
# crate from a registry never is, and incremental compilation of trove's
# crates from an empty target directory costs about twice the CPU. So they
# compile as a registry's crates do.
trove_patch() {
  cat <<EOF
[patch.crates-io]
trove = { path = "$(echo "$1"/trove-[0-9]*)" }
trove-core = { path = "$(echo "$1"/trove-core-[0-9]*)" }
trove-macros = { path = "$(echo "$1"/trove-macros-[0-9]*)" }

[profile.dev.package.trove]
incremental = false

[profile.dev.package.trove-core]
incremental = false

[profile.dev.package.trove-macros]
incremental = false
EOF
}
