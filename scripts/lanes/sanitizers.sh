# The C++ unit tests built and run under AddressSanitizer and UndefinedBehaviorSanitizer
lane() {
  local asan
  asan=$(cxx_build_dir)-asan
  # Light optimisation and line tables only: the instrumented tests compile
  # in half the time of -O2 -g and run in half the time of -O0.
  step "C++ build with sanitizers" configure_and_build "$asan" -DTROVE_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      step "C++ tests with sanitizers" run_ctest "$asan"
}
