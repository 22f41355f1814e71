// Relative path text: lexical prefix removal by components, lossy text,
// backslashes turned into "/".
#include "tests/cpp/reference/relative_text.h"

#include <gtest/gtest.h>

#include "tests/cpp/fixture.h"

namespace trove::reference {
namespace {

TEST(RelativeText, Cases) {
  struct Case {
    std::string root;
    std::string path;
    std::string expected;
  };
  // Separators and "." pieces are trimmed at the ends only, so "a/x//./y" keeps its middle. A
  // cut-off but so far valid sequence such as e2 82 becomes one U+FFFD, while in f0 80 the second
  // byte cannot follow the first, so each gets its own.
  const Case cases[] = {
      {"assets", "assets", ""},
      {"assets/", "assets", ""},
      {"./assets", "./assets", ""},
      {".", ".", ""},
      {"assets", "assets/x", "x"},
      {"assets/", "assets/x", "x"},
      {".", "./x", "x"},
      {"/", "/x", "x"},
      {"/a/b", "/a/b/sub/file.txt", "sub/file.txt"},
      {"a", "a//x", "x"},
      {"a", "a/./x", "x"},
      {"a", "a/x/", "x"},
      {"a", "a/x/.", "x"},
      {"a", "a/x//./y", "x//./y"},
      {"a/../b", "a/../b/c", "c"},
      {"a", "a/.hidden", ".hidden"},
      {"a", "a/x\\y.txt", "x/y.txt"},
      {"a",
       "a/f\xff"
       "o",
       "f\uFFFDo"},
      {"a", "a/\xe2\x82x", "\uFFFDx"},
      {"a", "a/\xf0\x80x", "\uFFFD\uFFFDx"},
      {"r\xff", "r\xff/\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relative_text(c.root, c.path), c.expected) << c.root << " | " << c.path;
  }
}

TEST(RelativeText, PathsOutsideTheRootFail) {
  const std::string message =
      "Should only ever be called using paths inside the root path: StripPrefixError(())";
  // Components are compared whole: "ab" is not inside "a" though it shares the letter. A leading
  // "." or "/" counts as a component, and a root longer than the path fails too.
  for (const auto& c : {std::pair{"a", "ab/c"}, {"./a", "a/x"}, {"a/b", "a"}, {"/a", "a/x"}}) {
    EXPECT_EQ(testing::failure_of([&] { relative_text(c.first, c.second); }), message) << c.first;
  }
}

}  // namespace
}  // namespace trove::reference
