// Skipping a test that cannot check what it is for on this machine. Besides
// GoogleTest's own skip, the reason goes as one line, "Suite.Name: reason",
// to the file that TROVE_SKIPS names when it is set: scripts/test lists the
// lines of every test it ran, each once, at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace trove::testing {

inline void note_skip(const std::string& reason) {
  const char* notes = std::getenv("TROVE_SKIPS");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (notes == nullptr || *notes == '\0' || test == nullptr) return;
  std::ofstream out(notes, std::ios::app);
  out << test->test_suite_name() << '.' << test->name() << ": " << reason << '\n' << std::flush;
  if (!out) ADD_FAILURE() << "cannot note the skip in " << notes;
}

}  // namespace trove::testing

// Ends the running test as skipped, for `reason`.
#define TROVE_SKIP(reason)               \
  do {                                   \
    ::trove::testing::note_skip(reason); \
    GTEST_SKIP() << (reason);            \
  } while (0)
