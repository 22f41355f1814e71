# The default lanes with clang++ and libc++ instead of g++ and libstdc++
#
# The shape of the macOS and BSD toolchains, as far as Linux can stand in for
# them. Installs Debian's libc++ when it is missing; the C++ lanes build
# GoogleTest from its sources for it, and the toolchain keeps build
# directories of its own apart from the default ones.
lane() {
  ensure_debian_packages clang libc++-14-dev libc++abi-14-dev googletest || return 1
  # Its own cargo target directory, so that switching between this and the
  # default run rebuilds nothing.
  export CXX=clang++ CXXFLAGS=-stdlib=libc++ CXXSTDLIB=c++ CARGO_TARGET_DIR=target/libcxx
  in_parallel run_lane "${default_lanes[@]}"
}
