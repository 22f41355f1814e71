# The walk as built where directory entries carry no type (illumos, Solaris)
#
# Every entry is queried, with the same results.

walk_tests() {
  configure target/cmake/no-dirent-type -DCMAKE_CXX_FLAGS=-DTROVE_NO_DIRENT_TYPE &&
    cmake --build target/cmake/no-dirent-type -j "$TROVE_JOBS" --target trove_tests &&
    target/cmake/no-dirent-type/trove_tests \
      --gtest_filter='Differential.*:ExpandDir.*:ListEntries.*:Inputs.*'
}

lane() {
  step "walk tests, every entry queried" walk_tests
}
