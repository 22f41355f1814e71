# A short run of each libFuzzer target from its seed corpus (needs clang++)
#
# Without clang++ the runs are noted as skipped. TROVE_FUZZ_SECONDS sets the
# length of each run (default 5).

# clang_cxx: the compiler the fuzz targets build with: CXX where it is a
# clang++, else the clang++ on PATH.
clang_cxx() {
  case ${CXX:-} in
    *clang++*) printf '%s' "$CXX" ;;
    *) command -v clang++ || command -v clang++-14 || true ;;
  esac
}

build_fuzzers() {
  CXX=$clang configure "$fuzz_build" -DTROVE_FUZZ=ON &&
    cmake --build "$fuzz_build" -j "$TROVE_JOBS" --target template_fuzz literal_fuzz pattern_fuzz
}

# fuzz_one TARGET: a run in a scratch corpus seeded from the committed one,
# which the run's finds do not change; a failing input stays in the corpus.
fuzz_one() {
  local target=$1 corpus
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/trove-fuzz-$target-XXXXXX")
  cp fuzz/corpus/"$target"/* "$corpus"/
  if (cd "$corpus" && "$OLDPWD/$fuzz_build/fuzz/${target}_fuzz" -dict="$OLDPWD/fuzz/tokens.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 .); then
    rm -rf "$corpus"
  else
    echo "fuzz target ${target}_fuzz failed; the input is saved in $corpus"
    return 1
  fi
}

# Each run's output in a file of its own, shown whole when all are done.
fuzz_logged() { fuzz_one "$1" >"$lane_logs/fuzz-$1.txt" 2>&1; }

fuzz_all() {
  local status=0
  in_parallel fuzz_logged template literal pattern || status=1
  cat "$lane_logs/fuzz-template.txt" "$lane_logs/fuzz-literal.txt" "$lane_logs/fuzz-pattern.txt"
  return $status
}

lane() {
  local clang fuzz_build seconds=${TROVE_FUZZ_SECONDS:-5}
  clang=$(clang_cxx)
  fuzz_build=$(cxx_build_dir)-fuzz
  if [ -z "$clang" ]; then
    note_skip "fuzz runs" "no clang++ on this machine (libFuzzer comes with clang)"
    return 0
  fi
  step "fuzz targets built" build_fuzzers &&
    step "fuzz runs, $seconds s each, all at once" fuzz_all
}
