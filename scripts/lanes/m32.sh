# The macro's C++ as a 32-bit x86 host runs it, as far as g++ -m32 goes here
#
# With Debian's g++-multilib, installed when missing: trove-expand and the
# C++ unit tests built for i386, GoogleTest built the same way from Debian's
# /usr/src/googletest (the installed library is 64-bit only), the unit tests
# run, and trove-expand run on trees whose first entry a 32-bit status query
# without 64-bit sizes and times cannot describe: a sparse 3 GiB file, and a
# file dated 2040. Each must be embedded through include_bytes!. The Rust
# side of the macro is not built for 32 bits here: a proc macro runs inside
# the compiler, and there is no 32-bit rustc here.

build=target/cmake/m32

# expands_first_entry DESCRIPTION MAKE-ENTRY: a tree whose only entry, made
# by MAKE-ENTRY PATH, must come out as an include of that path.
expands_first_entry() {
  local tree
  tree=$(mktemp -d "${TMPDIR:-/tmp}/trove-m32-XXXXXX")
  "$2" "$tree/entry"
  local status=0 output
  output=$("$build/trove-expand" "$tree") || status=$?
  rm -rf "$tree"
  local expected="trove :: File :: new ( \"entry\" , include_bytes ! ( \"$tree/entry\" ) )"
  if [ $status -ne 0 ] || [[ $output != *"$expected"* ]]; then
    echo "$1: trove-expand (exit $status) did not embed it:"
    printf '%s\n' "$output" | cut -c1-400
    return 1
  fi
  echo "$1: embedded"
}

sparse_3gib() { truncate -s 3G "$1"; }
dated_2040() { echo 2040 >"$1" && touch -d 2040-01-01T00:00:00Z "$1"; }

large_entries() {
  # The class byte of the ELF header: 1 for a 32-bit program.
  if [ "$(od -An -tx1 -j4 -N1 "$build/trove-expand" | tr -d ' ')" != 01 ]; then
    echo "$build/trove-expand is not a 32-bit program"
    return 1
  fi
  expands_first_entry "a sparse 3 GiB file" sparse_3gib &&
    expands_first_entry "a file dated 2040" dated_2040
}

lane() {
  ensure_debian_packages g++-multilib googletest cmake || return 1
  export TROVE_GTEST_SOURCE_DIR=/usr/src/googletest
  step "C++ build with -m32 ($build)" configure_and_build "$build" \
    -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 &&
    step "C++ tests with -m32 (ctest)" run_ctest "$build" &&
    step "trove-expand -m32: 3 GiB file, file of 2040" large_entries &&
    { grep -h -E '^(tests passed|[0-9]+% tests passed)|tests failed out of' "$lane_logs"/*.log || true; } |
    lane_note
}
