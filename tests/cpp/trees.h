// Fixture trees that several test files walk: each made below `at`, a path
// relative to a TempTree's top ("" for the top itself).
#pragma once

#include <string>
#include <vector>

#include "tests/cpp/fixture.h"

namespace trove::testing {

// The worked example: `a.txt` ("hi\n") and `sub/b.bin` ("\x01").
void make_worked_example(const TempTree& t, const std::string& at);

// `real/f` ("x"), and `tree/to_file` and `tree/to_dir` linking to it and to
// `real`.
void make_link_tree(const TempTree& t, const std::string& at);

// One directory reached twice without a cycle: `shared/f`, and the links
// `one` and `two` to `shared`.
void make_shared_twice(const TempTree& t, const std::string& at);

#if !defined(_WIN32)
// A file `f` that nobody may read, in a new directory `at`.
void make_unreadable_file(const TempTree& t, const std::string& at);
#endif

// An entry that is neither a regular file nor a directory, and how to make
// one at a given path.
struct NeitherCase {
  const char* name;
  void (*make)(const TempTree& t, const std::string& path);
};

// A dangling link, a fifo, a socket, a link to itself and a link to a device,
// as far as the system has them.
const std::vector<NeitherCase>& neither_cases();

}  // namespace trove::testing
