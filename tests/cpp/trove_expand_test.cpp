// The trove-expand tool: the expression on standard output, or the exact
// failure message on standard error and nothing on standard output.
#include <gtest/gtest.h>
#include <stdlib.h>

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

TEST(TroveExpand, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a", "b"}, {"not\xff utf8"}}) {
    Outcome o = run_tool(args);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "usage: trove-expand TEMPLATE\n");
  }
}

}  // namespace
}  // namespace trove
