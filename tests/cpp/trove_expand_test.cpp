// The trove-expand tool: the expression on standard output, or the exact
// failure message on standard error and nothing on standard output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/cpp/fixture.h"

namespace trove {
namespace {

using Outcome = testing::ProgramRun;

Outcome run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), TROVE_EXPAND_PATH);
  return testing::run_program(args, 60);
}

TEST(TroveExpand, PrintsTheExpressionOnOneLine) {
  testing::TempTree t;
  t.file("a", "x");
  setenv("TROVE_TEST_ROOT", t.root().c_str(), 1);
  Outcome o = run_tool({"$TROVE_TEST_ROOT"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "trove :: Dir :: new ( \"\" , { const ENTRIES : & 'static [ trove :: DirEntry < "
            "'static > ] = & [ trove :: DirEntry :: File ( trove :: File :: new ( \"a\" , "
            "include_bytes ! ( \"" +
                t.path("a") + "\" ) ) ) ] ; ENTRIES } )\n");
}

TEST(TroveExpand, FailuresGoToStandardErrorAlone) {
  testing::TempTree t;
  t.dir("line\nfeed");
  t.file("line\nfeed/ok");
  t.link("line\nfeed/zz", "nowhere");
  Outcome o = run_tool({t.root()});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "\"" + t.path("line\nfeed/zz") + "\" is neither a file nor a directory\n");

  o = run_tool({"$1"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "called `Result::unwrap()` on an `Err` value: UnableToParseVariable { rest: "
            "\"$1\" }\n");
}

TEST(TroveExpand, ARootOfMegabytesFailsWithAShortMessage) {
  setenv("TROVE_TEST_BIG", std::string(100000, 'a').c_str(), 1);
  std::string template_text;
  for (int i = 0; i < 600; ++i) template_text += "$TROVE_TEST_BIG";
  Outcome o = run_tool({template_text});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "\"" + std::string(256, 'a') +
                       "...\" is not a directory: its path is 60000000 bytes long, and the "
                       "system takes at most 4095\n");
}

TEST(TroveExpand, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"a", "b"},
                                               {"not\xff utf8"},
                                               {"--deps", "x"},
                                               {"--deps", "x", "a", "b"},
                                               {"--dep", "x", "a"}}) {
    Outcome o = run_tool(args);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "usage: trove-expand [--deps FILE] TEMPLATE\n");
  }
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TroveExpand, DepsListsWhatTheExpansionReadAndLeavesTheOutputAlone) {
  testing::TempTree t;
  t.dir("tree");
  t.dir("tree/sub");
  t.file("tree/sub/a", "x");
  t.file("tree/sub/b\xfe", "inline");
  setenv("TROVE_TEST_ROOT", t.root().c_str(), 1);
  const std::string deps = t.path("deps.txt");
  Outcome with = run_tool({"--deps", deps, "$TROVE_TEST_ROOT/tree"});
  Outcome without = run_tool({"$TROVE_TEST_ROOT/tree"});
  EXPECT_EQ(with.exit_code, 0) << with.err;
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(read_whole(deps), "dir " + t.path("tree") + "\ndir " + t.path("tree/sub") + "\nfile " +
                                  t.path("tree/sub/b\xfe") + "\nenv TROVE_TEST_ROOT\n");

  // A line feed inside a path cannot be listed one per line.
  t.dir("tree/line\nfeed");
  Outcome refused = run_tool({"--deps", deps, "$TROVE_TEST_ROOT/tree"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "trove-expand: cannot list an input whose path holds a line feed: " +
                             t.path("tree/line\nfeed") + "\n");

  // Nothing is written when the expansion fails.
  unlink(deps.c_str());
  Outcome failed = run_tool({"--deps", deps, "$TROVE_TEST_UNSET_ROOT"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(access(deps.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace trove
