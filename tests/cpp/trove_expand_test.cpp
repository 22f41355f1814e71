// The trove-expand tool: the expression on standard output, or the exact
// failure message on standard error and nothing on standard output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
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
  testing::set_env("TROVE_TEST_ROOT", t.root());
  Outcome o = run_tool({"$TROVE_TEST_ROOT"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "trove :: Dir :: new ( \"\" , { const ENTRIES : & 'static [ trove :: DirEntry < "
            "'static > ] = & [ trove :: DirEntry :: File ( trove :: File :: new ( \"a\" , "
            "include_bytes ! ( \"" +
                testing::escaped_backslashes(t.absolute("a")) + "\" ) ) ) ] ; ENTRIES } )\n");
}

TEST(TroveExpand, FailuresGoToStandardErrorAlone) {
  testing::TempTree t;
#if defined(_WIN32)
  // A line feed cannot be in a Windows name; the message's own one is
  // written as it is, with no CR before it. Under wine, a link to a device
  // is what the listing shows and cannot be embedded.
  const std::string d = "sub";
  const std::string neither = "/dev/null";
#else
  const std::string d = "line\nfeed";
  const std::string neither = "nowhere";
#endif
  t.dir(d);
  t.file(d + "/ok");
  t.link(d + "/zz", neither);
  Outcome o = run_tool({t.root()});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "\"" + t.path(d + "/zz") + "\" is neither a file nor a directory\n");

  o = run_tool({"$1"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "called `Result::unwrap()` on an `Err` value: UnableToParseVariable { rest: "
            "\"$1\" }\n");
}

TEST(TroveExpand, ARootOfMegabytesFailsWithAShortMessage) {
#if defined(_WIN32)
  // Windows holds at most 32,767 units in a variable and a command line.
  testing::set_env("TROVE_TEST_BIG", std::string(30000, 'a'));
  const int references = 2000;
#else
  testing::set_env("TROVE_TEST_BIG", std::string(100000, 'a'));
  const int references = 600;
#endif
  std::string template_text;
  for (int i = 0; i < references; ++i) template_text += "$TROVE_TEST_BIG";
  Outcome o = run_tool({template_text});
  EXPECT_EQ(o.exit_code, 1);
#if defined(_WIN32)
  EXPECT_EQ(o.err, "\"" + std::string(256, 'a') +
                       "...\" is not a directory: its path is 60000000 UTF-16 code units long, "
                       "and the system takes at most 32767\n");
#else
  EXPECT_EQ(o.err, "\"" + std::string(256, 'a') +
                       "...\" is not a directory: its path is 60000000 bytes long, and the "
                       "system takes at most 4095\n");
#endif
}

TEST(TroveExpand, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args : {
         std::vector<std::string>{}, {"a", "b"},
#if defined(_WIN32)
             {"not\xed\xa0\x80 utf16"},
#else
                                               {"not\xff utf8"},
#endif
             {"--deps", "x"}, {"--deps", "x", "a", "b"}, {
           "--dep", "x", "a"
         }
       }) {
    Outcome o = run_tool(args);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "usage: trove-expand [--deps FILE] [--exclude PATTERN]... [--include PATTERN]... "
              "TEMPLATE\n");
  }
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The patterns of trove_filtered!, option by option, with the deps of what
// was read; a malformed pattern fails with the macro's message.
TEST(TroveExpand, PatternsChooseWhatIsEmbeddedAndRead) {
  testing::TempTree t;
  t.dir("node_modules");
  t.file("node_modules/x.js");
  t.file("a.html");
  t.file("a.js.map");
  const std::string deps = t.path("deps.txt");
  Outcome o = run_tool({"--exclude", "node_modules", "--deps", deps, "--exclude", "*.map",
                        "--include", "*.html", t.root()});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out.find("node_modules"), std::string::npos);
  EXPECT_EQ(o.out.find("a.js.map"), std::string::npos);
  EXPECT_NE(o.out.find("\"a.html\""), std::string::npos);
  // The root alone was listed.
  const std::string listed = read_whole(deps);
  EXPECT_EQ(listed.rfind("dir ", 0), 0u) << listed;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1) << listed;

  o = run_tool({"--include", "{a,b", t.root()});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err,
            "The pattern \"{a,b\" is malformed: `{` at byte 0 of the pattern has no closing `}` "
            "in its component\n");
}

#if !defined(_WIN32)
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
#endif

}  // namespace
}  // namespace trove
