// The inputs an expansion reports through the C entry point: each listed
// directory by its resolved path, each file copied inline, each variable the
// template named, once each in the order met (directories, then files, then
// variables), and only when it succeeded.
// POSIX systems only: the Windows build lists its inputs in the
// trove-expand tests.
#if !defined(_WIN32)

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "src/host/c_abi.h"
#include "tests/cpp/fixture.h"

namespace {

using Input = std::pair<uint32_t, std::string>;

struct Expansion {
  int status = -1;
  std::string text;
  std::vector<Input> inputs;
};

void keep_text(void* ctx, const char* data, size_t len) {
  static_cast<Expansion*>(ctx)->text.assign(data, len);
}

void keep_input(void* ctx, uint32_t kind, const char* data, size_t len) {
  static_cast<Expansion*>(ctx)->inputs.emplace_back(kind, std::string(data, len));
}

Expansion expand(const std::string& path_template, bool with_inputs) {
  const std::string literal = "\"" + path_template + "\"";
  trove_token token{TROVE_TOKEN_LITERAL, literal.data(), literal.size()};
  Expansion run;
  run.status = trove_expand(&token, 1, keep_text, &run, with_inputs ? keep_input : nullptr, &run);
  return run;
}

std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  EXPECT_NE(realpath(path.c_str(), buffer), nullptr) << path;
  return buffer;
}

TEST(Inputs, ListsDirectoriesInlineFilesAndVariablesOnceInOrder) {
  trove::testing::TempTree t;
  for (const char* dir : {"top", "top/a", "top/a/deep", "elsewhere"}) t.dir(dir);
  t.file("top/a/deep/x.txt", "x");
  t.file("top/a/raw\xff", "inline bytes");
  t.dir("elsewhere/linked");
  t.file("elsewhere/linked/y.txt");
  // Reached twice: as `top/b` and `top/c`, both links to the same directory.
  t.link("top/b", t.path("elsewhere/linked"));
  t.link("top/c", "../elsewhere/linked");
  // The root itself is named through a link and a variable used twice.
  t.link("via", "top");
  setenv("TROVE_INPUTS_BASE", t.root().c_str(), 1);
  setenv("TROVE_INPUTS_LEAF", "via", 1);

  Expansion run = expand("$TROVE_INPUTS_BASE/$TROVE_INPUTS_LEAF/../$TROVE_INPUTS_LEAF", true);
  ASSERT_EQ(run.status, TROVE_EXPANDED) << run.text;
  const std::string top = resolved(t.path("top"));
  EXPECT_EQ(run.inputs, (std::vector<Input>{
                            {TROVE_INPUT_DIRECTORY, top},
                            {TROVE_INPUT_DIRECTORY, top + "/a"},
                            {TROVE_INPUT_DIRECTORY, top + "/a/deep"},
                            {TROVE_INPUT_DIRECTORY, resolved(t.path("elsewhere/linked"))},
                            {TROVE_INPUT_INLINE_FILE, top + "/a/raw\xff"},
                            {TROVE_INPUT_VARIABLE, "TROVE_INPUTS_BASE"},
                            {TROVE_INPUT_VARIABLE, "TROVE_INPUTS_LEAF"},
                        }));

  Expansion plain = expand("$TROVE_INPUTS_BASE/$TROVE_INPUTS_LEAF/../$TROVE_INPUTS_LEAF", false);
  EXPECT_EQ(plain.status, TROVE_EXPANDED);
  EXPECT_EQ(plain.text, run.text);
  EXPECT_TRUE(plain.inputs.empty());
}

TEST(Inputs, NoneAfterAFailure) {
  trove::testing::TempTree t;
  t.dir("d");
  t.link("d/zz", "nowhere");
  unsetenv("TROVE_INPUTS_UNSET");
  for (const std::string& path_template : {t.path("d"), std::string("$TROVE_INPUTS_UNSET")}) {
    Expansion run = expand(path_template, true);
    EXPECT_EQ(run.status, TROVE_FAILED);
    EXPECT_TRUE(run.inputs.empty()) << path_template;
  }
}

}  // namespace

#endif  // !_WIN32
