# The C++ library on Windows, as far as Linux can stand in: cross-built, run under wine
#
# The library, its unit, golden, differential and contract tests and trove-expand
# cross-compiled with mingw-w64 and run under wine. Installs Debian's
# mingw-w64, wine and googletest sources when they are missing; GoogleTest
# is built from those sources with the same compiler. Wine runs headless, in
# a prefix of its own under target/, so nothing outside the checkout is
# touched.

BUILD=target/cmake/mingw

build() {
  configure "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DTROVE_GTEST_SOURCE_DIR=/usr/src/googletest &&
    cmake --build "$BUILD" -j "$TROVE_JOBS" --target trove_tests trove_contract_tests trove_contract_disk_tests trove-expand \
      trove_each_source
}

# A fresh prefix takes a few seconds to make; later runs reuse it. One
# server stays up for every program this script runs under wine, each of
# which would otherwise start its own.
prefix() {
  [ -f "$WINEPREFIX/system.reg" ] || timeout 300 wineboot --init
  wineserver --wait && wineserver --persistent=60
}

# Every test in one wine process: starting wine costs more than most tests.
# The tests find trove-expand as a Windows path. Then the contract's tests,
# which read contract/ through drive Z:, on the in-memory disk and on the
# contract's trees made here with Unix links, which the Win32 side walks as
# reparse points (the Rust side walks the same trees in the targets lane).
unit_tests() {
  make_contract_trees "$BUILD/contract-trees" &&
    (cd "$BUILD" && timeout 900 wine ./trove_tests.exe) &&
    (cd "$BUILD" && timeout 300 wine ./tests/contract/trove_contract_tests.exe) &&
    (cd "$BUILD" && timeout 300 wine ./tests/contract/trove_contract_disk_tests.exe)
}

# The shared fixture trees, made on the Unix side, where wine sees them as
# drive Z: links to files and directories, a cycle through a link, non-ASCII
# names, names that differ only in case, a fifo.
make_trees() {
  local top=$1
  rm -rf "$top" && mkdir -p "$top" && cd "$top" || return 1
  mkdir example example/sub && printf 'hi\n' >example/a.txt && printf '\001' >example/sub/b.bin
  ln -s example root_link
  mkdir order order/a order/a/y && touch order/a/z
  for name in b a.txt _x Z é B ab 10 9 .hidden 'sp ace' 😀 日本語; do touch "order/$name"; done
  mkdir -p links/real links/tree && printf x >links/real/f
  ln -s ../real/f links/tree/to_file && ln -s ../real links/tree/to_dir
  ln -s "$top/links/real/f" links/tree/absolute && ln -s to_file links/tree/chain
  mkdir twice twice/shared && touch twice/shared/f && ln -s shared twice/one && ln -s shared twice/two
  mkdir -p deep && (cd deep && for i in $(seq 30); do touch "f$i" && mkdir d && cd d; done)
  mkdir many && for i in $(seq 300); do touch "many/f$i"; done
  mkdir -p cycle/sub && touch cycle/sub/a && ln -s .. cycle/sub/up
  mkdir self && ln -s . self/me
  mkdir pipe && touch pipe/a && mkfifo pipe/x
  mkdir device && ln -s /dev/null device/x
}

# trove-expand on Linux and under wine, on each of those trees, with the same
# root: the same expression, or the same message, except that wine's
# absolute paths are Windows' ("Z:\\dir\\f" in a literal, "/dir/f" on Linux).
same_expansions() {
  local top=$PWD/target/windows-trees linux=target/cmake/default/trove-expand
  configure target/cmake/default >/dev/null &&
    cmake --build target/cmake/default -j "$TROVE_JOBS" --target trove-expand &&
    (make_trees "$top") || return 1
  local failed=0
  for tree in example root_link root_link/ order links/tree twice deep many cycle self pipe device; do
    local want got
    want=$("$linux" "$top/$tree" 2>&1)
    got=$(timeout 60 wine "$BUILD/trove-expand.exe" "$top/$tree" 2>&1 |
      sed -e ':a' -e 's#\(include_bytes ! ( "Z:[^"]*\)\\\\#\1/#' -e 'ta' \
        -e 's#include_bytes ! ( "Z:/#include_bytes ! ( "/#g')
    if [ "$want" = "$got" ]; then
      echo "same: $tree (${#want} bytes)"
    else
      failed=1
      printf 'differs: %s\n  linux: %.400s\n  wine:  %.400s\n' "$tree" "$want" "$got"
    fi
  done
  return $failed
}

# The build script as cargo runs it on a MinGW host, with the real MinGW
# g++ and ar: the library compiles as its units past the compiler checks,
# and the C++ runtime is linked in from where the compiler keeps it.
build_script_mingw() {
  local dir=target/windows-build-script
  rm -rf "$dir" && mkdir -p "$dir/out" &&
    rustc --edition=2021 --crate-name=build_script_main -o "$dir/build-script" build-script/main.rs &&
    env -u CXX -u CXXFLAGS -u AR -u CXXSTDLIB HOST=x86_64-pc-windows-gnu \
      CARGO_CFG_TARGET_OS=windows CARGO_CFG_TARGET_ENV=gnu CARGO_CFG_TARGET_FAMILY=windows \
      CARGO_CFG_TARGET_VENDOR=pc OPT_LEVEL=0 DEBUG=false CARGO_MANIFEST_DIR="$PWD" \
      OUT_DIR="$PWD/$dir/out" HOST_CXX=x86_64-w64-mingw32-g++-posix HOST_AR=x86_64-w64-mingw32-ar \
      "$dir/build-script" >"$dir/said" &&
    cat "$dir/said" && grep -q '^cargo:rustc-link-lib=static=stdc++$' "$dir/said" &&
    # grep reads all of nm's output: with -q it would stop at the symbol,
    # and nm, writing the rest, would die of SIGPIPE and fail the pipeline.
    x86_64-w64-mingw32-nm "$dir/out/libtrove_library.a" | grep ' T trove_expand$' >/dev/null &&
    macro_dll_loads "$dir"
}

# A DLL linked from the archive with those link lines, as rustc links the
# macro (libgcc static, as Rust's own MinGW libraries make it), loads in a
# Windows process that has no MinGW DLL on its path; the same DLL with the
# C++ runtime left to the linker's default does not, which shows what the
# check is worth.
macro_dll_loads() {
  local dir=$1 cc=x86_64-w64-mingw32-gcc-posix libs=()
  while IFS= read -r line; do
    case $line in
    cargo:rustc-link-search=native=*) libs+=("-L${line#*=native=}") ;;
    cargo:rustc-link-lib=static=*) libs+=("-l${line#*=static=}") ;;
    esac
  done <"$dir/said"
  printf 'extern int trove_expand();\n__declspec(dllexport) void *keep(void) { return (void *)&trove_expand; }\n' >"$dir/macro.c"
  printf '#include <windows.h>\nint main(int c, char **v) { return LoadLibraryA(v[1]) ? 0 : 1; }\n' >"$dir/load.c"
  $cc -shared -static-libgcc -o "$dir/macro.dll" "$dir/macro.c" -Wl,-Bstatic "${libs[@]}" -Wl,-Bdynamic &&
    $cc -shared -static-libgcc -o "$dir/dynamic.dll" "$dir/macro.c" -L"$dir/out" -Wl,-Bstatic -ltrove_library -Wl,-Bdynamic -lstdc++ &&
    $cc -static -o "$dir/load.exe" "$dir/load.c" &&
    x86_64-w64-mingw32-objdump -p "$dir/macro.dll" | grep 'DLL Name' &&
    timeout 60 wine "$dir/load.exe" "$dir/macro.dll" &&
    ! timeout 60 wine "$dir/load.exe" "$dir/dynamic.dll"
}

lane() {
  ensure_debian_packages g++-mingw-w64-x86-64-posix wine wine64 googletest cmake || return 1
  export WINEPREFIX="$PWD/target/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY
  lane_note "mingw-w64, wine $(wine --version 2>/dev/null | sed 's/^wine-//')"
  local status=0
  step "mingw-w64: library, tests, trove-expand" build &&
    step "wine prefix" prefix &&
    step "C++ tests under wine" unit_tests &&
    step "trove-expand under wine as on Linux" same_expansions &&
    step "build script with MinGW g++" build_script_mingw || status=1
  wineserver --kill 2>/dev/null || true
  return $status
}
