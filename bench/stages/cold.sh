# What every CI run, fresh clone and `cargo clean` pays: `cargo build` of a
# crate with one trove! call on a 10-file tree, from an empty target
# directory, at -j1 and at cargo's default, for this working tree and for
# another commit checked out beside it, in turn within each round.

# make_cold_crate ROOT CRATE: the one-call crate in CRATE, on ROOT's three
# crates as users get them: packaged by `cargo package` and unpacked, in
# place of the registry's by a patch, so that the build compiles exactly
# what a published crate holds.
make_cold_crate() {
  mkdir -p "$2/src"
  package_trove "$1" "$2/crates"
  cat >"$2/Cargo.toml" <<EOF
[package]
name = "one-call"
version = "0.1.0"
edition = "2021"

# A workspace of its own, whatever directory holds it.
[workspace]

[dependencies]
trove = "0.1.0"

$(trove_patch "$2/crates")
EOF
  cat >"$2/src/main.rs" <<EOF
static TREE: trove::Dir<'static> = trove::trove!("$trees/cold-10");

fn main() {
    println!("{}", TREE.walk().count());
}
EOF
}

# make_timed_cxx FILE: a compiler that runs $CXX (or c++) under GNU time and
# adds its elapsed, user and system seconds as a line to $TROVE_BENCH_CXX_LOG,
# so the C++ library's share of a build can be summed whichever build script
# drives it.
make_timed_cxx() {
  cat >"$1" <<EOF
#!/bin/sh
exec /usr/bin/time -a -o "\$TROVE_BENCH_CXX_LOG" -f '%e %U %S' ${CXX:-c++} "\$@"
EOF
  chmod +x "$1"
}

# unit_times TIMINGS_HTML: one "name|target|seconds|start" line per unit of
# the build, from the report of `cargo build --timings`.
unit_times() {
  awk '/^const UNIT_DATA/ { u = 1 }
    u && /"name":/ { gsub(/[",]/, ""); name = $2 }
    u && /"target":/ { sub(/.*"target": "/, ""); sub(/",?$/, ""); gsub(/\\"/, ""); sub(/^ /, ""); target = $0 }
    u && /"start":/ { gsub(/,/, ""); start = $2 }
    u && /"duration":/ { gsub(/,/, ""); print name "|" target "|" $2 "|" start }
    u && /^\];/ { exit }' "$1"
}

# cold_build CRATE JOBS: builds CRATE from an empty target directory with JOBS
# jobs (empty: cargo's default) and prints, in ms, the wall and CPU time of
# the whole build, the CPU time of the C++ compiler's processes, and the wall
# time of trove-macros' build script run. The unit times go to CRATE/units.
cold_build() {
  local crate=$1 jobs=$2 TIMEFORMAT='%3R %3U %3S' times
  rm -rf "$crate/target" "$crate/cxx.log" "$crate/units"
  if ! times=$({ time (cd "$crate" && CXX="$timed_cxx" TROVE_BENCH_CXX_LOG="$crate/cxx.log" CARGO_TARGET_DIR="$crate/target" \
    cargo build --offline -q --timings ${jobs:+-j "$jobs"} >"$crate/build.log" 2>&1); } 2>&1); then
    log "the cold build of $crate failed:"
    cat "$crate/build.log" >&2
    exit 1
  fi
  unit_times "$crate/target/cargo-timings/cargo-timing.html" >"$crate/units"
  echo "$(pick wall <<<"$times") $(pick cpu <<<"$times")" \
    "$(awk '{ s += $2 + $3 } END { print s * 1000 }' "$crate/cxx.log" 2>/dev/null || echo 0)" \
    "$(awk -F'|' '$1 == "trove-macros" && $2 == "build-script (run)" { print $3 * 1000 }' "$crate/units")"
}

# unit_column UNITS NAME TARGET FIELD: the median of FIELD (3: duration,
# 4: start) over the rounds for one unit, in ms; a dash where that side's
# build has no such unit.
unit_column() {
  local values
  values=$(awk -F'|' -v n="$2" -v t="$3" -v f="$4" '$1 == n && $2 == t { print $f * 1000 }' "$1")
  if [[ -z $values ]]; then echo '–'; else median <<<"$values"; fi
}

# cold_build_section [COMMIT]: the comparison, as Markdown.
cold_build_section() {
  local commit=${1:-$(cold_base_commit)} rounds=${TROVE_BENCH_COLD_ROUNDS:-7} cold=$work/cold
  local base_root i jobs side first second label load_before
  commit=$(git -C "$repo" rev-parse "$commit")
  base_root=$cold/base-tree
  check_out_base "$cold" "$commit"
  make_cold_crate "$repo" "$cold/this"
  make_cold_crate "$base_root" "$cold/base"
  timed_cxx=$cold/timed-c++
  make_timed_cxx "$timed_cxx"
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  log "cold builds: this tree against ${commit:0:12}, $rounds rounds"
  for side in base this; do cold_build "$cold/$side" '' >/dev/null; done
  for ((i = 0; i < rounds; i++)); do
    # Alternate which side goes first, so neither always finds the caches
    # the other just warmed.
    if ((i % 2)); then first=this second=base; else first=base second=this; fi
    for jobs in 1 ''; do
      for side in $first $second; do
        cold_build "$cold/$side" "$jobs" >>"$cold/$side-j${jobs:-default}"
        cat "$cold/$side/units" >>"$cold/$side-units-j${jobs:-default}"
      done
      paste "$cold/base-j${jobs:-default}" "$cold/this-j${jobs:-default}" | tail -1 |
        awk '{ print $5 / $1, $6 / $2 }' >>"$cold/ratios-j${jobs:-default}"
    done
  done
  echo
  echo "### The cold build: one \`trove!\` call on 10 files, empty target directory"
  echo
  echo "This tree against $(git -C "$repo" log -1 --format='%h (%s)' "$commit"): \`cargo build --offline\`" \
    "of the same one-call crate on each side's runtime, $rounds paired rounds; load average" \
    "$load_before at the start, $(cut -d' ' -f1 /proc/loadavg) at the end (on $(nproc) cores)."
  echo "Each cell is min / median / max; a ratio is after over before within one round."
  echo
  echo '| jobs | before wall ms | after wall ms | wall ratio | before CPU ms | after CPU ms | CPU ratio |'
  echo '|---|---|---|---|---|---|---|'
  for jobs in 1 default; do
    echo "| $(jobs_label "$jobs") | $(spread "$cold/base-j$jobs" 1) | $(spread "$cold/this-j$jobs" 1)" \
      "| $(spread "$cold/ratios-j$jobs" 1 2) | $(spread "$cold/base-j$jobs" 2)" \
      "| $(spread "$cold/this-j$jobs" 2) | $(spread "$cold/ratios-j$jobs" 2 2) |"
  done
  echo
  echo "The C++ library's share (medians): CPU of the compiler's processes, and wall time of the build script's run."
  echo
  echo '| jobs | before compiler CPU ms | after compiler CPU ms | before script run ms | after script run ms |'
  echo '|---|---|---|---|---|'
  for jobs in 1 default; do
    echo "| $jobs | $(column "$cold/base-j$jobs" 3) | $(column "$cold/this-j$jobs" 3)" \
      "| $(column "$cold/base-j$jobs" 4) | $(column "$cold/this-j$jobs" 4) |"
  done
  for jobs in 1 default; do
    echo
    if [[ $jobs == 1 ]]; then
      echo "Each unit of the -j1 build (\`cargo build --timings\`, medians, ms; one job at a time, so close to its CPU time):"
    else
      echo "The chain of the default -j build (\`cargo build --timings\`, medians, ms): when each unit started, and how long it took."
    fi
    echo
    echo '| unit | before start | before duration | after start | after duration |'
    echo '|---|---|---|---|---|'
    awk -F'|' '{ print $4 "|" $1 "|" $2 }' "$cold/this-units-j$jobs" "$cold/base-units-j$jobs" |
      sort -t'|' -k1,1g | awk -F'|' '!seen[$2 "|" $3]++ { print $2 "|" $3 }' |
      while IFS='|' read -r name target; do
        echo "| $name${target:+ ($target)} |" \
          "$(unit_column "$cold/base-units-j$jobs" "$name" "$target" 4) |" \
          "$(unit_column "$cold/base-units-j$jobs" "$name" "$target" 3) |" \
          "$(unit_column "$cold/this-units-j$jobs" "$name" "$target" 4) |" \
          "$(unit_column "$cold/this-units-j$jobs" "$name" "$target" 3) |"
      done
  done
  release_base "$cold"
}
