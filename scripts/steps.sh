# What every lane of scripts/test uses (sourced, not run): steps, the skip
# ledger, Debian packages, CMake trees, lanes run one after another or at
# once, and the summary at the end.
#
# A lane is the file scripts/lanes/NAME.sh: its first line says in a line
# what it checks, and it defines `lane`, which runs its steps. run_lane
# sources it in a subshell of its own, so a lane's functions and settings
# stay its own. Each step's output goes to a log under the lane's directory
# of target/test-logs/; the terminal gets one line per step, or the step's
# errors and the end of its log when it fails. A lane's status is checked,
# so `set -e` does not stop it: a lane chains its steps with &&.

# shellcheck source=scripts/contract_trees.sh
. scripts/contract_trees.sh

TROVE_LOGS=${TROVE_LOGS:-target/test-logs}
mkdir -p "$TROVE_LOGS"
# The directory and name of the lane running here; each lane sets its own.
lane_logs=$TROVE_LOGS
lane_name=

# Parallel jobs for every build and test run; other work shares the machine.
if [ -z "${TROVE_JOBS:-}" ]; then
  TROVE_JOBS=$(nproc 2>/dev/null || echo 4)
  [ "$TROVE_JOBS" -gt 8 ] && TROVE_JOBS=8
fi
export CARGO_BUILD_JOBS=$TROVE_JOBS

# What `scripts/test` runs without arguments: the lanes that every change
# passes, all at once.
default_lanes=(cxx rust browser sanitizers fuzz)

# lane_note [TEXT]: TEXT, or each line read from standard input, after the
# lane's name, as the steps' lines show it. One write per call, so that
# lanes running at once do not cut into each other's lines.
lane_note() {
  local prefix
  prefix=$(printf '  %-17s ' "$lane_name")
  if [ $# -gt 0 ]; then
    printf '%s%s\n' "$prefix" "$*"
  else
    awk -v prefix="$prefix" '{ print prefix $0 }'
  fi
}

# step_log LABEL: the log of the step with that label.
step_log() {
  printf '%s/%s.log' "$lane_logs" "$(printf '%s' "$1" | tr -c 'A-Za-z0-9' '-')"
}

# The lines of a log that name a failure: a compiler's or cargo's error, a
# failed Rust or GoogleTest test, a panic. A failing step shows the first of
# those above the end of its log, since the end of a long log is often the
# noise after them.
failure_lines='^(error|test .* FAILED|thread .* panicked|check failed|\[  FAILED  \])'

# failure_excerpt LOG: those lines, then the end of the log.
failure_excerpt() {
  local above=$(($(wc -l <"$1") - 40))
  [ $above -gt 0 ] && head -n $above "$1" | grep -E "$failure_lines" | head -n 20
  tail -n 40 "$1"
}

# step LABEL COMMAND...: the command in a subshell (an `exit` there ends
# only the step), its output in the step's log.
step() {
  local label=$1 log start=$SECONDS
  shift
  log=$(step_log "$label")
  if ("$@") >"$log" 2>&1; then
    lane_note "$(printf '%-46s ok %4d s' "$label" $((SECONDS - start)))"
  else
    {
      printf '%-46s FAILED after %d s; from %s:\n' "$label" $((SECONDS - start)) "$log"
      failure_excerpt "$log" | sed 's/^/  | /'
    } | lane_note
    return 1
  fi
}

# The skip ledger. A test that cannot check what it is for here notes one
# line, "NAME: REASON", in the file that TROVE_SKIPS names: the Rust tests
# through support::report_skip, the C++ tests through TROVE_SKIP
# (tests/cpp/skip.h), the lanes through note_skip. The driver starts it with
# collect_skips and lists it with report_skips, each skip once (the
# sanitizer lane runs the same C++ tests again).
collect_skips() {
  # Absolute: the tests run in directories of their own.
  TROVE_SKIPS=$(cd "$TROVE_LOGS" && pwd)/skipped.txt
  export TROVE_SKIPS
  : >"$TROVE_SKIPS"
}

# note_skip NAME REASON: for the list at the end, or at once where no
# ledger is kept.
note_skip() {
  if [ -n "${TROVE_SKIPS:-}" ]; then
    printf '%s: %s\n' "$1" "$2" >>"$TROVE_SKIPS"
  else
    printf '  skipped %s: %s\n' "$1" "$2"
  fi
}

# report_skips LANE...: the ledger, and the tests that the logs of those
# lanes show skipped without a note (by ctest, or by GoogleTest where it ran
# outside ctest), each by its name and the log that has its output.
report_skips() {
  local noted unnoted="" logs=() name log tab
  tab=$(printf '\t')
  # Programs run under wine end their lines with \r\n.
  noted=$(tr -d '\r' <"$TROVE_SKIPS" | sort -u)
  for name in "$@"; do
    for log in "$TROVE_LOGS/$name"/*.log; do
      [ -f "$log" ] && logs+=("$log")
    done
  done
  [ ${#logs[@]} -gt 0 ] && unnoted=$(awk '
    { sub(/\r$/, "") }
    /Test *#[0-9]+: [^ ]+ .*\*\*\*Skipped/ { sub(/.*Test *#[0-9]+: /, ""); sub(/ .*/, ""); print $0 "\t" FILENAME }
    /^\[  SKIPPED \] [A-Za-z][^ ]*$/ { print $4 "\t" FILENAME }' "${logs[@]}" |
    sort -u -t "$tab" -k1,1 | while IFS=$tab read -r name log; do
      awk -v prefix="$name: " 'index($0, prefix) == 1 { found = 1 } END { exit !found }' \
        <<<"$noted" || echo "$name: skipped without a note (see $log)"
    done)
  if [ -n "$noted$unnoted" ]; then
    echo "skipped:"
    printf '%s\n' "$noted" "$unnoted" | sed '/^$/d; s/^/  /'
  fi
}

# in_parallel COMMAND ARG...: `COMMAND ARG` for each ARG, all at once; fails
# when any of them failed.
in_parallel() {
  local command=$1 pids=() status=0 arg pid
  shift
  for arg in "$@"; do
    "$command" "$arg" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  return $status
}

# The lanes run so far, one line each, "NAME ok" or "NAME FAILED".
lanes_run=$TROVE_LOGS/lanes-run.txt

# run_lane NAME: the lane of scripts/lanes/NAME.sh, its logs in a directory
# of its own below the running lane's, emptied first.
run_lane() {
  local name=${lane_logs#"$TROVE_LOGS"}/$1
  name=${name#/}
  if (
    lane_name=$name lane_logs=$TROVE_LOGS/$name
    # shellcheck source=/dev/null # the lane named
    rm -rf "$lane_logs" && mkdir -p "$lane_logs" &&
      source "scripts/lanes/$1.sh" &&
      lane
  ); then
    echo "$name ok" >>"$lanes_run"
  else
    echo "$name FAILED" >>"$lanes_run"
    return 1
  fi
}

# run_lanes WORD...: the words one after another, stopping at the first that
# fails; a word is a lane, "default" for the default lanes, or lanes joined
# by "+", which run at once.
run_lanes() {
  local word names name
  for word in "$@"; do
    names=()
    for name in ${word//+/ }; do
      [ "$name" = default ] && names+=("${default_lanes[@]}") || names+=("$name")
    done
    if [ ${#names[@]} -gt 1 ]; then
      in_parallel run_lane "${names[@]}" || return 1
    else
      run_lane "${names[0]}" || return 1
    fi
  done
}

# lane_words_known WORD...: whether every lane that the words name has its
# file; names those that do not.
lane_words_known() {
  local status=0 name
  # shellcheck disable=SC2048 # lane names hold no spaces; "+" joins them
  for name in ${*//+/ }; do
    [ "$name" = default ] || [ -f "scripts/lanes/$name.sh" ] ||
      { echo "no lane named $name (scripts/test --list names them)" >&2 && status=1; }
  done
  return $status
}

# summary START: what skipped, and whether all lanes run since START (in
# seconds of this shell) passed, and which did not.
summary() {
  local failed
  # shellcheck disable=SC2046 # one word per lane name
  report_skips $(cut -d' ' -f1 "$lanes_run")
  failed=$(sed -n 's/ FAILED$//p' "$lanes_run" | paste -sd, - | sed 's/,/, /g')
  if [ -z "$failed" ]; then
    echo "all passed in $((SECONDS - $1)) s"
  else
    echo "FAILED after $((SECONDS - $1)) s: $failed"
    return 1
  fi
}

# run_ctest DIR: the tests of one build tree, the contract's trees made on
# disk for them (scripts/contract_trees.sh). Runs of different trees wait
# for each other: two tests must not meet while one changes the mount table,
# and ctest's own resource lock only holds within one run.
run_ctest() {
  local lock=()
  command -v flock >/dev/null && lock=(flock "$TROVE_LOGS/ctest.lock")
  (make_contract_trees "$1/contract-trees" &&
    "${lock[@]}" ctest --test-dir "$1" --output-on-failure -j "$TROVE_JOBS")
}

# The CMake generator: Ninja where it is installed.
cmake_generator() {
  if command -v ninja >/dev/null; then
    echo "-GNinja"
  else
    echo "-GUnix Makefiles"
  fi
}

# cxx_build_dir: the CMake build directory of the C++ toolchain in use: each
# toolchain (CXX, CXXFLAGS) keeps its own, "default" without either, unless
# TROVE_BUILD names one.
cxx_build_dir() {
  local toolchain
  toolchain=$(printf '%s' "${CXX:-}${CXXFLAGS:+ $CXXFLAGS}" | tr -c 'A-Za-z0-9+._' '-')
  printf '%s' "${TROVE_BUILD:-target/cmake/${toolchain:-default}}"
}

# configure DIR CMAKE-ARGS...: one CMake build tree, optimised with debug
# information unless the arguments say otherwise.
configure() {
  local dir=$1 gtest=${TROVE_GTEST_SOURCE_DIR:-}
  shift
  # The installed GoogleTest is built against libstdc++.
  case " ${CXXFLAGS:-} " in
    *" -stdlib=libc++ "*) [ -z "$gtest" ] && [ -d /usr/src/googletest ] && gtest=/usr/src/googletest ;;
  esac
  cmake -S . -B "$dir" "$(cmake_generator)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${gtest:+-DTROVE_GTEST_SOURCE_DIR="$gtest"} "$@"
}

# configure_and_build DIR CMAKE-ARGS...
configure_and_build() {
  configure "$@" && cmake --build "$1" -j "$TROVE_JOBS"
}

# ensure_debian_packages PACKAGE...: installs the packages that are missing,
# with apt-get, as a step, where this is a Debian system and we may; else
# says what to do.
ensure_debian_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null; then
    echo "missing: ${missing[*]} (not a Debian system; install the equivalents)" >&2
    return 1
  fi
  step "installing ${missing[*]}" apt_install "${missing[@]}"
}

# apt_install PACKAGE...: lanes that run at once install one after the
# other, and any other apt run on the machine is waited for.
apt_install() {
  local sudo=() lock=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  command -v flock >/dev/null && lock=(flock "${TMPDIR:-/tmp}/trove-apt.lock")
  "${lock[@]}" "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq &&
    DEBIAN_FRONTEND=noninteractive "${lock[@]}" "${sudo[@]}" \
      apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$@"
}

# start_server PROGRAM OUT LOG: starts PROGRAM on port 0, its output to OUT
# and its errors to LOG, and waits up to 10 s for the port it takes, which
# it prints on its first line. Sets server_pid, and server_port to the port;
# fails, with server_port empty, where the server exits or names none in time.
start_server() {
  # Emptied here, before the server starts, so that no earlier server's port is read.
  : >"$2"
  "$1" 0 >"$2" 2>"$3" &
  server_pid=$!
  server_port=
  for _ in $(seq 100); do
    server_port=$(sed -n 's#^serving on http://127\.0\.0\.1:\([0-9]*\)/$#\1#p' "$2")
    [ -n "$server_port" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# stop_server: ends the server that start_server started, if any.
stop_server() {
  [ -n "${server_pid:-}" ] || return 0
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
