# The runtime crate `trove` built for other targets, and its tests run there
#
# Every target at once:
#
#   x86_64-pc-windows-gnu      every test that needs no Unix, under wine
#   wasm32-wasip1              every test that needs no Unix and no socket,
#                              under node's WASI
#   x86_64-unknown-linux-musl  every test, natively
#   wasm32-unknown-unknown     no test harness runs there: the no_std checks of
#                              tests/targets/wasm-unknown under node, and the
#                              crate with `std` built
#   thumbv7em-none-eabihf      built without `std`, for a bare-metal target
#
# Rust's prebuilt standard libraries for these targets cannot be fetched
# here, so each is built from source, offline, with cargo's -Zbuild-std:
# Debian's Rust 1.96 (rustc-web, cargo-web) and its library sources with
# their vendored dependencies (rust-web-src), installed when missing. That
# needs RUSTC_BOOTSTRAP=1, set for these cargo runs only; the test programs
# run without it. The macro is a host crate: cargo builds it, and its C++,
# for the build machine with the prebuilt host library, as in any cross build.
#
# Prints, per target, how many tests ran and passed. TROVE_JOBS sets the
# jobs per target; TROVE_TARGETS picks some of them
# (TROVE_TARGETS=wasm32-wasip1 scripts/test targets).

all_targets="x86_64-pc-windows-gnu wasm32-wasip1 x86_64-unknown-linux-musl wasm32-unknown-unknown thumbv7em-none-eabihf"
root=$PWD
work=$root/target/targets
node=(node --no-warnings --experimental-wasi-unstable-preview1)

# toml_list WORD...: the words as a TOML array of strings.
toml_list() {
  local out="" word
  for word in "$@"; do out+="${out:+, }\"$word\""; done
  printf '[%s]' "$out"
}

# What the test programs must not inherit from these cargo runs: they start
# compilers of their own, which must be the ones a plain `cargo test` gives.
plain_env=(-u RUSTC_BOOTSTRAP -u RUSTC -u RUSTDOC -u RUSTDOCFLAGS -u CARGO_TARGET_DIR)

# target_cargo TRIPLE RUSTFLAGS RUNNER COMMAND ARGS...: Debian's cargo for one
# target, in that target's own directory, so the lanes never wait for each
# other. RUSTFLAGS go to the compiler and to rustdoc (for the doc tests) and
# only for the target's crates; the runner starts each test program, without
# the variables above.
target_cargo() {
  local triple=$1 flags=$2 runner=$3 command=$4
  shift 4
  local config=(
    --config 'source.crates-io.replace-with="rust-library-vendor"'
    --config "source.rust-library-vendor.directory=\"$vendor\""
    --config "target.$triple.runner=$(toml_list env "${plain_env[@]}" $runner)"
  )
  env RUSTC_BOOTSTRAP=1 RUSTC=/usr/bin/rustc RUSTDOC=/usr/bin/rustdoc \
    CARGO_TARGET_DIR="$work/$triple" RUSTDOCFLAGS="$flags" \
    "CARGO_TARGET_$(printf '%s' "$triple" | tr 'a-z.-' 'A-Z__')_RUSTFLAGS=$flags" \
    /usr/bin/cargo "${config[@]}" "$command" --offline --target "$triple" -j "$TROVE_JOBS" "$@"
}

# test_runtime TRIPLE RUSTFLAGS RUNNER BUILD-STD: every test of the runtime
# crates (`trove` and the types' `trove-core`), unit, integration and doc
# tests, with --no-fail-fast so one failure shows them all.
test_runtime() {
  target_cargo "$1" "$2" "$3" test "-Zbuild-std=$4" -p trove -p trove-core --no-fail-fast
}

# summarize TRIPLE LOG: the counts of the test harness's result lines, and
# the test files whose tests are all configured out on this target.
summarize() {
  awk -v triple="$1" '
    /^ +Running / { file = "" }
    /^ +Running tests\// { file = $2; sub("^tests/", "", file); sub("\\.rs$", "", file) }
    /^running 0 tests$/ && file != "" { none = none " " file }
    /^running [0-9]+ tests?$/ { file = "" }
    /^test result: / {
      gsub(";", ""); passed += $4; failed += $6; ignored += $8; programs++
    }
    /^[0-9]+ passed, [0-9]+ failed$/ { passed += $1; failed += $3; programs++ }
    END {
      if (programs == 0) { printf "%-27s built; no tests run there\n", triple ":"; exit }
      printf "%-27s %d tests run, %d passed, %d failed, %d ignored (%d test programs)\n",
        triple ":", passed + failed, passed, failed, ignored, programs
      if (none != "") printf "%-27s configured out here:%s\n", "", none
    }' "$2"
}

# on_target TRIPLE: that target's step, then its counts.
on_target() {
  local status=0 run
  case $1 in
    x86_64-pc-windows-gnu) run=windows ;;
    wasm32-wasip1) run=wasi ;;
    x86_64-unknown-linux-musl) run=musl ;;
    wasm32-unknown-unknown) run=wasm_unknown ;;
    thumbv7em-none-eabihf) run=bare_metal ;;
    *)
      echo "TROVE_TARGETS: no target $1 here (these are: $all_targets)" >&2
      return 1
      ;;
  esac
  step "$1" "$run" || status=1
  summarize "$1" "$(step_log "$1")" >"$lane_logs/$1.summary"
  return $status
}

windows() {
  # The stand-in for the DLL that wine lacks, found through WINEPATH.
  mkdir -p "$work/wine-dlls"
  x86_64-w64-mingw32-gcc -O2 -shared -o "$work/wine-dlls/bcryptprimitives.dll" \
    scripts/targets/process_prng.c -ladvapi32
  # A prefix of its own, which wine makes on first use without offering to
  # install Mono or Gecko.
  export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEPATH=$work/wine-dlls \
    WINEDLLOVERRIDES="mscoree,mshtml="
  # The contract's trees with links, which the tests cannot make there.
  make_contract_trees "$work/contract-trees" || return 1
  local status=0
  test_runtime x86_64-pc-windows-gnu "-C linker=x86_64-w64-mingw32-gcc" wine std || status=$?
  # The wine server of this prefix, which the test runs started.
  wineserver -k 2>/dev/null || true
  return $status
}

wasi() {
  # Debian's wasi-libc, with the start file and the thread stubs linked in.
  clang-14 --target=wasm32-wasi --sysroot=/usr -O2 -c scripts/targets/wasi_threads.c \
    -o "$work/wasi_threads.o"
  rm -rf "$work/wasi-tmp" && mkdir -p "$work/wasi-tmp"
  TROVE_WASI_TMP=$work/wasi-tmp TROVE_WASI_DIRS=$root/runtime/tests/fixtures \
    test_runtime wasm32-wasip1 \
    "-C link-self-contained=no -L native=/usr/lib/wasm32-wasi \
     -C link-arg=/usr/lib/wasm32-wasi/crt1-command.o -C link-arg=$work/wasi_threads.o" \
    "${node[*]} $root/scripts/targets/wasi-run.mjs" std,panic_abort
}

musl() {
  # What Rust's musl targets ship beside their standard library, from Debian:
  # musl's start files and libc.a, gcc's crtbegin/crtend, and LLVM's
  # libunwind with its shim. rustc finds them on the -L path and links a
  # static executable, as with the prebuilt library.
  local lib=$work/musl-lib file
  rm -rf "$lib" && mkdir -p "$lib"
  for file in crt1.o rcrt1.o Scrt1.o crti.o crtn.o libc.a; do
    ln -s "/usr/lib/x86_64-linux-musl/$file" "$lib/$file"
  done
  for file in crtbegin.o crtbeginS.o crtbeginT.o crtend.o crtendS.o; do
    ln -s "$(gcc -print-file-name=$file)" "$lib/$file"
  done
  musl-gcc -O2 -c scripts/targets/fprintf_chk.c -o "$work/fprintf_chk.o"
  cp /usr/lib/llvm-14/lib/libunwind.a "$lib/libunwind.a"
  ar rs "$lib/libunwind.a" "$work/fprintf_chk.o"
  test_runtime x86_64-unknown-linux-musl "-L native=$lib" "" std
}

wasm_unknown() {
  local triple=wasm32-unknown-unknown
  target_cargo $triple "" "" build -Zbuild-std=core,panic_abort \
    --manifest-path tests/targets/wasm-unknown/Cargo.toml &&
    "${node[@]}" tests/targets/wasm-unknown/run.mjs \
      "$work/$triple/$triple/debug/trove_wasm_checks.wasm" &&
    target_cargo $triple "" "" build -Zbuild-std=std,panic_abort -p trove
}

bare_metal() {
  target_cargo thumbv7em-none-eabihf "" "" build -Zbuild-std=core -p trove --no-default-features
}

lane() {
  ensure_debian_packages rustc-web cargo-web rust-web-src lld-22 gcc-mingw-w64-x86-64 wine wine64 \
    nodejs musl-tools libunwind-14-dev wasi-libc clang-14 || return 1
  mkdir -p "$work" || return 1
  local sysroot vendor status=0
  sysroot=$(/usr/bin/rustc --print sysroot)
  vendor=$sysroot/lib/rustlib/src/rust/library/vendor
  lane_note "with $(/usr/bin/rustc --version)"
  # shellcheck disable=SC2086 # one word per target
  in_parallel on_target ${TROVE_TARGETS:-$all_targets} || status=1
  cat "$lane_logs"/*.summary | lane_note
  return $status
}
