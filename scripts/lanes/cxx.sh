# The C++ library and its unit tests through CMake and ctest; each source compiled alone
lane() {
  local build
  build=$(cxx_build_dir)
  step "C++ build ($build)" configure_and_build "$build" &&
    step "C++ tests (ctest)" run_ctest "$build" &&
    step "C++ sources compiled one by one" cmake --build "$build" -j "$TROVE_JOBS" \
      --target trove_each_source
}
