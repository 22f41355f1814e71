# Shared by the test scripts (sourced, not run): each step's output goes to a
# log under target/test-logs/, and the terminal gets one line per step, or the
# end of the log when the step fails. Lanes of steps run in the background,
# where `set -e` does not stop them, so a lane chains its steps with &&.

TROVE_LOGS=${TROVE_LOGS:-target/test-logs}
mkdir -p "$TROVE_LOGS"

# Parallel jobs for every build and test run; other work shares the machine.
if [ -z "${TROVE_JOBS:-}" ]; then
  TROVE_JOBS=$(nproc 2>/dev/null || echo 4)
  [ "$TROVE_JOBS" -gt 8 ] && TROVE_JOBS=8
fi
export CARGO_BUILD_JOBS=$TROVE_JOBS

# step LABEL COMMAND...
step() {
  local label=$1
  shift
  local log
  log="$TROVE_LOGS/$(printf '%s' "$label" | tr -c 'A-Za-z0-9' '-').log"
  local start=$SECONDS
  if "$@" >"$log" 2>&1; then
    printf '  %-46s ok %4d s\n' "$label" $((SECONDS - start))
  else
    printf '  %-46s FAILED after %d s; the end of %s:\n' "$label" $((SECONDS - start)) "$log"
    tail -n 40 "$log" | sed 's/^/    | /'
    return 1
  fi
}

# Skips. A test that cannot check what it is for here notes one line,
# "NAME: REASON", in the file that TROVE_SKIPS names: the Rust tests through
# support::report_skip, the C++ tests through TROVE_SKIP (tests/cpp/skip.h),
# the scripts through note_skip. A script that runs tests starts that file
# with collect_skips and ends with report_skips, which lists each skip once
# (the sanitizer lane runs the same C++ tests again).
collect_skips() {
  # Absolute: the tests run in directories of their own.
  TROVE_SKIPS=$(cd "$TROVE_LOGS" && pwd)/skipped.txt
  export TROVE_SKIPS
  : >"$TROVE_SKIPS"
}

# note_skip NAME REASON: for the list at the end, or at once where no script
# collects the skips.
note_skip() {
  if [ -n "${TROVE_SKIPS:-}" ]; then
    printf '%s: %s\n' "$1" "$2" >>"$TROVE_SKIPS"
  else
    printf '  skipped %s: %s\n' "$1" "$2"
  fi
}

# A ctest test that reported itself skipped without a note is still listed,
# by its name.
report_skips() {
  local noted unnoted
  noted=$(sort -u "$TROVE_SKIPS" 2>/dev/null || true)
  unnoted=$(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*/\1/p' "$TROVE_LOGS"/*.log 2>/dev/null |
    sort -u | while read -r name; do
      awk -v prefix="$name: " 'index($0, prefix) == 1 { found = 1 } END { exit !found }' \
        <<<"$noted" || echo "$name: skipped by ctest without a note (its log has the test's output)"
    done)
  if [ -n "$noted$unnoted" ]; then
    echo "  skipped:"
    printf '%s\n' "$noted" "$unnoted" | sed '/^$/d; s/^/    /'
  fi
}

# in_parallel FUNCTION...: runs the functions at once, each a lane of steps,
# and fails when any of them failed.
in_parallel() {
  local pids=() status=0
  for lane in "$@"; do
    "$lane" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  return $status
}

# run_ctest DIR: the tests of one build tree. Runs of different trees wait
# for each other: two tests must not meet while one changes the mount table,
# and ctest's own resource lock only holds within one run.
run_ctest() {
  local lock=()
  command -v flock >/dev/null && lock=(flock "$TROVE_LOGS/ctest.lock")
  "${lock[@]}" ctest --test-dir "$1" --output-on-failure -j "$TROVE_JOBS"
}

# The CMake generator: Ninja where it is installed.
cmake_generator() {
  if command -v ninja >/dev/null; then
    echo "-GNinja"
  else
    echo "-GUnix Makefiles"
  fi
}

# configure DIR CMAKE-ARGS...: one CMake build tree, optimised with debug
# information unless the arguments say otherwise.
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$(cmake_generator)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${TROVE_GTEST_SOURCE_DIR:+-DTROVE_GTEST_SOURCE_DIR="$TROVE_GTEST_SOURCE_DIR"} "$@"
}

# configure_and_build DIR CMAKE-ARGS...
configure_and_build() {
  configure "$@" && cmake --build "$1" -j "$TROVE_JOBS"
}

# ensure_debian_packages PACKAGE...: installs the packages that are missing,
# with apt-get, where this is a Debian system and we may; else says what to do.
ensure_debian_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if ! command -v apt-get >/dev/null; then
    echo "missing: ${missing[*]} (not a Debian system; install the equivalents)" >&2
    return 1
  fi
  echo "  installing ${missing[*]}"
  # Lanes that run at once install one after the other, and any other apt
  # run on the machine is waited for.
  local lock=()
  command -v flock >/dev/null && lock=(flock "${TMPDIR:-/tmp}/trove-apt.lock")
  "${lock[@]}" "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq >/dev/null &&
    DEBIAN_FRONTEND=noninteractive "${lock[@]}" "${sudo[@]}" \
      apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}" >/dev/null
}
