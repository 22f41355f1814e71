// The fuzz targets' one assertion: a broken property prints what broke and
// aborts, which libFuzzer reports as a crash and saves the input for.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string_view>

namespace trove::fuzzing {

inline void check(bool holds, std::string_view what) {
  if (holds) return;
  fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  abort();
}

}  // namespace trove::fuzzing
