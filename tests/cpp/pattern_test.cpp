// Patterns: the matcher's answers and refusals, the argument of the form
// that takes them, and the walk they filter. What the matcher answers is
// held to the runtime's `glob` by the differential test through rustc; here
// are the pieces that only this side has.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "src/base/failure.h"
#include "src/base/filter_pattern.h"
#include "src/base/glob.h"
#include "src/base/inputs.h"
#include "src/expand.h"
#include "src/front/pattern_argument.h"
#include "src/front/string_literal.h"
#include "tests/cpp/fixture.h"

namespace trove {
namespace {

TEST(Glob, MatchesComponentByComponent) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"*.map", "app.js.map", true},
      {"*.map", "js/app.js.map", false},
      {"**/*.map", "js/app.js.map", true},
      {"**/*.map", "app.js.map", true},
      {"node_modules", "node_modules", true},
      {"node_modules", "a/node_modules", false},
      {"a/**", "a", true},
      {"a/**/z", "a/b/c/z", true},
      {"*.{svg,png}", "a.png", true},
      {"*.{svg,png}", "a.svgpng", false},
      {"x{,.min}.js", "x.min.js", true},
      {"[!a-z]1", "Q1", true},
      {"[]]", "]", true},
      {"[é-ë]", "ê", true},
      {"?t?", "été", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"{a\\,b,c}", "a,b", true},
      {"*a*a", "aaaaaaaaab", false},
      {"", "a", false},
  };
  for (const auto& [pattern, path, expected] : cases) {
    // A row whose pattern has a fault ends the test here, so the matcher is asked only about
    // patterns that passed the fault check.
    ASSERT_FALSE(find_pattern_fault(pattern)) << pattern;
    EXPECT_EQ(pattern_matches(pattern, path), expected) << pattern << " against " << path;
  }
}

// Positions count bytes, not characters. In the row "é[ab][é-a]" the "é" takes bytes 0 and 1,
// "[ab]" takes 2 to 5 and the second "[" is byte 6, so the range starts at byte 7. In the last
// row, "x/" and six groups of five bytes put the seventh group at byte 32; it doubles 64
// combinations to 128.
TEST(Glob, NamesTheFirstFaultAsTheRuntimeDoes) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"img/[a-z.png", "`[` at byte 4 of the pattern has no closing `]` in its component"},
      {"[a/b]", "`[` at byte 0 of the pattern has no closing `]` in its component"},
      {"a\\/b", "`\\` at byte 1 of the pattern escapes nothing: it ends its component"},
      {"é[ab][é-a]", "the range at byte 7 of the pattern ends before it starts"},
      {"x/{a,b/c}", "`{` at byte 2 of the pattern has no closing `}` in its component"},
      {"{a,{b}}", "`{` at byte 3 of the pattern is inside another `{...}`, which is not supported"},
      {"x/{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}",
       "`{` at byte 32 of the pattern brings its component to more than 64 combinations of "
       "alternatives"},
  };
  for (const auto& [pattern, message] : cases) {
    std::optional<PatternFault> fault = find_pattern_fault(pattern);
    // The optional is dereferenced below, so a pattern accepted by mistake must end the test here.
    ASSERT_TRUE(fault) << pattern;
    EXPECT_EQ(fault->describe(), message);
  }
}

// Each component may make up to 64 combinations; a "/" starts the count anew.
TEST(Glob, BoundsTheCombinationsOfBraceGroupsPerComponent) {
  std::string groups;
  // Six groups of two alternatives make 2^6 = 64 combinations, exactly the limit for one
  // component.
  for (int i = 0; i < 6; ++i) groups += "{a,b}";
  // The extra group has two alternatives, one of them empty, and takes the second component from
  // 64 to 128.
  std::string pattern = groups + "/" + groups + "{,x}";
  // Both components stand at 64 and are accepted. A count carried across the "/" would reach 128
  // at the seventh group and refuse this pattern.
  ASSERT_FALSE(find_pattern_fault(groups + "/" + groups)) << pattern;
  EXPECT_TRUE(pattern_matches(groups + "/" + groups, "ababab/bbbaaa"));
  // Differs from the path above only in its last letter, which is in neither alternative of the
  // last group, so the match must fail at the very end.
  EXPECT_FALSE(pattern_matches(groups + "/" + groups, "ababab/bbbaac"));
  std::optional<PatternFault> fault = find_pattern_fault(pattern);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, PatternFault::Kind::TooManyCombinations);
  // The fault is placed at the group that crosses the limit, not at the start of the component:
  // "{,x}" is the last four bytes, so its "{" is byte 61 of 65.
  EXPECT_EQ(fault->position, pattern.size() - 4);
  // One group alone can cross the limit too.
  std::string commas(4096, ',');
  // 4096 commas separate 4097 empty alternatives, so the first group is already past 64 and the
  // fault is at byte 0, before the second group counts.
  fault = find_pattern_fault("{" + commas + "}{" + commas + "}");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->position, 0u);
}

// Only a "no" lets the walk leave a directory unread, so each must be sure.
TEST(Glob, NothingBelowADirectoryMatchesOnlyWhenItCannot) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"*.html", "node_modules", false}, {"**/*.html", "node_modules", true},
      {"docs/*.md", "docs", true},       {"docs/*.md", "img", false},
      {"docs/*.md", "docs/old", false},  {"docs", "docs", false},
      {"{docs,img}/**", "img", true},    {"d*/x/**", "docs/x", true},
      {"d*/x/**", "docs/y", false},      {"a/**/z", "a/b/c", true},
  };
  for (const auto& [pattern, directory, expected] : cases) {
    EXPECT_EQ(pattern_may_match_below(pattern, directory), expected)
        << pattern << " below " << directory;
  }
}

// The filters' reading of a pattern, on files and directories alike: a
// name at any depth, an anchored path, directories only, `**` as in git.
TEST(FilterPattern, MatchesAsIgnoreFilesDo) {
  enum Kind { File, Dir };
  struct Case {
    const char* pattern;
    const char* path;
    Kind kind;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"*.map", "app.js.map", File, true},
      {"*.map", "js/vendor/app.js.map", File, true},
      {"*.map", "maps", Dir, false},
      {"vendor", "vendor", File, true},
      {"vendor", "a/b/vendor", Dir, true},
      {"vendor/", "a/vendor", Dir, true},
      {"vendor/", "a/vendor", File, false},
      {"vendor/", "vendor/x", File, false},
      {"/vendor", "vendor", Dir, true},
      {"/vendor", "a/vendor", Dir, false},
      {"/vendor/", "vendor", File, false},
      {"js/*.map", "js/a.map", File, true},
      {"js/*.map", "x/js/a.map", File, false},
      {"js/*.map", "js/x/a.map", File, false},
      {"**/js", "x/y/js", Dir, true},
      {"**/js", "js", Dir, true},
      {"a/**/z", "a/z", File, true},
      {"a/**/z", "a/b/c/z", File, true},
      {"docs/**", "docs", Dir, false},
      {"docs/**", "docs/a", File, true},
      {"docs/**", "docs/a/b", Dir, true},
      {"d*/**", "dx/a", File, true},
      {"a/**/**", "a", Dir, false},
      {"a/**/**", "a/b", File, true},
      {"**", "x", File, true},
      {"**/**", "x", File, true},
      {"/**", "x/y", File, true},
      {"**/", "x/y", File, false},
      {"**/", "x/y", Dir, true},
      {"*.{css,js}", "a/b.js", File, true},
      {"[ab]", "x/b", File, true},
      {"\\*", "x/*", File, true},
      {"\\*", "x/a", File, false},
      {"*", ".hidden", File, true},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(find_filter_pattern_fault(c.pattern)) << c.pattern;
    EXPECT_EQ(filter_pattern_matches(c.pattern, c.path, c.kind == Dir), c.expected)
        << c.pattern << " against " << c.path << (c.kind == Dir ? " (a directory)" : "");
  }
}

// The glob language's faults first, then the patterns that could match no
// entry, at the byte that makes them so.
TEST(FilterPattern, RefusesWhatCouldMatchNoEntry) {
  // The row "a//[" fixes the precedence: its second "/" at byte 2 would be refused too, but the
  // unclosed "[" at byte 3 is what gets reported.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "an empty pattern matches no entry"},
      {"/", "`/` at byte 0 of the pattern leaves no name to match"},
      {"//",
       "`/` at byte 1 of the pattern follows another `/`: an empty component matches no name"},
      {"a//b",
       "`/` at byte 2 of the pattern follows another `/`: an empty component matches no "
       "name"},
      {"a//",
       "`/` at byte 2 of the pattern follows another `/`: an empty component matches no "
       "name"},
      {"./dist",
       "the component at byte 0 of the pattern is `.` or `..`, which no path below the "
       "root holds"},
      {"/a/../b/",
       "the component at byte 3 of the pattern is `.` or `..`, which no path below the "
       "root holds"},
      {"a//[", "`[` at byte 3 of the pattern has no closing `]` in its component"},
      {"!keep.map",
       "`!` at byte 0 of the pattern does not negate it here, as it would in an "
       "ignore file: write `\\!` for a name that begins with `!`"},
  };
  for (const auto& [pattern, message] : cases) {
    std::optional<PatternFault> fault = find_filter_pattern_fault(pattern);
    ASSERT_TRUE(fault) << pattern;
    EXPECT_EQ(fault->describe(), message);
  }
  // Near misses of the refusals above: one "/" at either end makes no empty component, ".x" and
  // "..x" merely begin with dots, and a "!" is refused only as the first byte of the pattern.
  for (const char* fine :
       {"a/", "/a", "/a/", ".x", "..x", "\\.", "**/", "/**", "\\!a", "/!a", "[!a]"}) {
    EXPECT_FALSE(find_filter_pattern_fault(fine)) << fine;
  }
}

TEST(FilterPattern, NothingBelowADirectoryMatchesOnlyWhenItCannot) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"*.html", "node_modules", true}, {"/*.html", "node_modules", false},
      {"docs/", "img", true},           {"/docs/", "img", false},
      {"docs/*.md", "docs", true},      {"docs/*.md", "img", false},
      {"docs/**", "docs", true},        {"docs/**", "docs/a", true},
      {"docs/**", "img", false},        {"**/x/", "a/b", true},
  };
  for (const auto& [pattern, directory, expected] : cases) {
    EXPECT_EQ(filter_pattern_may_match_below(pattern, directory), expected)
        << pattern << " below " << directory;
  }
}

TEST(StringLiteral, DecodesTheEscapesOfPlainStringLiteralsOnly) {
  // Each left side is Rust source inside a C++ literal, so escapes are doubled: the second row is
  // the Rust literal "\\*", which denotes a backslash and a star. The expected text with a NUL in
  // it is given its length, 5, because it would otherwise end at the NUL. The row with a line
  // continuation loses the line feed and the blanks after it.
  const std::vector<std::pair<std::string, std::string>> decoded = {
      {"\"**/*.map\"", "**/*.map"},
      {"\"\\\\*\"", "\\*"},
      {"\"\\\"q\\\"\"", "\"q\""},
      {"\"\\x41\\u{e9}\\u{1_F600}\"", "A\xC3\xA9\xF0\x9F\x98\x80"},
      {"\"\\t\\n\\r\\0\\'\"", std::string("\t\n\r\0'", 5)},
      {"\"a\\\n   b\"", "ab"},
      {"\"\"", ""},
  };
  for (const auto& [literal, value] : decoded) {
    // Comparing with an optional keeps the empty literal, which decodes to an empty text, apart
    // from a refusal, which gives no value.
    EXPECT_EQ(decode_string_literal(literal), std::optional<std::string>(value)) << literal;
  }
  // In order: a raw string, a byte string, a literal with a suffix, a character, a number and an
  // unknown escape.
  for (const char* refused : {"r\"a\"", "b\"a\"", "\"a\"suffix", "'a'", "1", "\"\\q\""}) {
    EXPECT_FALSE(decode_string_literal(refused)) << refused;
  }
}

// For a group, inner is the number of trees it holds; those trees follow it in the same flat list.
NestedTree tree(TreeKind kind, std::string text, size_t inner = 0) {
  return {kind, std::move(text), inner};
}

// `"root", exclude = [<patterns>]`
NestedArgument with_excludes(const std::vector<std::string>& patterns) {
  // The group sits at index 4, so its contents start at index 5. The code below relies on both
  // numbers.
  NestedArgument argument = {tree(TreeKind::Literal, "\"root\""), tree(TreeKind::Punct, ","),
                             tree(TreeKind::Ident, "exclude"), tree(TreeKind::Punct, "="),
                             tree(TreeKind::Group, "[")};
  for (const std::string& pattern : patterns) {
    // More than five trees means a pattern is already in the list, so a comma goes before the next
    // one.
    if (argument.size() > 5) argument.push_back(tree(TreeKind::Punct, ","));
    argument.push_back(tree(TreeKind::Literal, pattern));
  }
  // Known only once the patterns are in: two patterns and their comma make 8 trees, so the group
  // holds 3. Trees appended later by a caller stay outside the group.
  argument[4].inner = argument.size() - 5;
  return argument;
}

std::pair<std::string, size_t> refusal_of(const NestedArgument& argument) {
  try {
    take_pattern_argument(argument);
  } catch (const Failure& failure) {
    return {failure.message(), failure.tree()};
  }
  // An accepted argument yields a text that no expected refusal equals, so the comparison in the
  // caller fails and shows it.
  return {"no failure", 0};
}

TEST(PatternArgument, TakesThePathAsWrittenAndThePatternsAsTheyDecode) {
  PatternArgument taken = take_pattern_argument(with_excludes({"\"a\\\\*\"", "\"b\""}));
  EXPECT_EQ(taken.path_template, "root");
  EXPECT_EQ(taken.patterns.exclude, (std::vector<std::string>{"a\\*", "b"}));
  EXPECT_TRUE(taken.patterns.include.empty());
}

TEST(PatternArgument, ARefusalNamesTheTreeAtFault) {
  // Index 7 is the second pattern: five trees up to the group, then the first pattern at 5 and the
  // comma at 6.
  EXPECT_EQ(refusal_of(with_excludes({"\"a\"", "\"[\""})),
            std::pair(std::string("The pattern \"[\" is malformed: `[` at byte 0 of the pattern "
                                  "has no closing `]` in its component"),
                      size_t{7}));
  // After a list: the tree after the group, however much the group holds.
  NestedArgument argument = with_excludes({"\"a\"", "\"b\""});
  // The group's contents fill indexes 5 to 7, so this name lands at 8, where a comma should stand.
  argument.push_back(tree(TreeKind::Ident, "include"));
  EXPECT_EQ(refusal_of(argument),
            std::pair(std::string("This macro only accepts `,` between its arguments"), size_t{8}));
  // An empty argument has no tree to blame, so the refusal points at the call itself.
  EXPECT_EQ(refusal_of({}).second, Failure::kAtTheCall);
}

// What a walk with patterns makes of a tree, as paths in walk order.
std::string paths_in(const std::string& expression) {
  std::string paths;
  // The marker ends with the opening quote of an entry's path, so the path runs to the next quote;
  // a name holding an escaped quote would be cut short. The root's own path is empty, which is why
  // the results begin with a space.
  const std::string marker = ":: new ( \"";
  for (size_t at = expression.find(marker); at != std::string::npos;
       at = expression.find(marker, at + 1)) {
    size_t start = at + marker.size();
    paths += expression.substr(start, expression.find('"', start) - start) + " ";
  }
  return paths;
}

TEST(PatternWalk, WithoutPatternsTheExpressionIsTroves) {
  testing::TempTree t;
  t.file("a.txt", "a");
  t.dir("sub");
  t.file("sub/b.map", "b");
  t.dir("empty");
  const std::string literal = "\"" + t.root() + "\"";
  const std::string whole = expand({{TreeKind::Literal, literal}});
  EXPECT_EQ(expand_with_patterns({tree(TreeKind::Literal, literal)}), whole);
  // An empty exclude list must act as no list at all. The placeholder path is then replaced by the
  // real root.
  NestedArgument empty_lists = with_excludes({});
  empty_lists[0].text = literal;
  EXPECT_EQ(expand_with_patterns(empty_lists), whole);
  // Entries come sorted by name, not in the order they were made, and a directory's contents
  // follow it directly.
  EXPECT_EQ(paths_in(whole), " a.txt empty sub sub/b.map ");
}

#if !defined(_WIN32)
// Nothing inside an excluded directory is read, so nothing there can fail
// the walk or be reported as read; under include patterns, a directory that
// no pattern can match below is not read either.
TEST(PatternWalk, WhatIsLeftOutIsNeverRead) {
  testing::TempTree t;
  // Parents stand before their children in this list, as each directory is made inside the one
  // before it.
  for (const char* dir : {"site", "site/node_modules", "site/node_modules/pkg", "site/docs",
                          "site/docs/old", "site/node_modules/locked"})
    t.dir(dir);
  t.file("site/index.html");
  t.file("site/app.js.map");
  t.file("site/node_modules/pkg/index.js");
  // A fifo, a link back up the tree, a dangling link and a directory without permissions are each
  // there to disturb a walk that enters "node_modules".
  t.fifo("site/node_modules/pkg/fifo");
  t.link("site/node_modules/pkg/up", "..");
  t.link("site/node_modules/pkg/gone", "nowhere");
  t.chmod("site/node_modules/locked", 0);
  t.file("site/docs/old/a.txt");
  const std::string root = t.path("site");

  // Run without privileges, because a privileged user could list the locked directory despite its
  // mode, and the test would then prove less. The results come back as one text, compared at the
  // end.
  std::string report = testing::run_unprivileged([&] {
    Inputs read;
    // The first list of Patterns holds the excludes, the second the includes.
    std::string kept =
        paths_in(expand_template(root, &read, Patterns{{"node_modules/", "*.map"}, {}}));
    std::string listed;
    for (const std::string& directory : read.directories()) listed += directory + " ";
    Inputs included_read;
    std::string included =
        paths_in(expand_template(root, &included_read, Patterns{{}, {"/*.html", "docs/*.txt"}}));
    for (const std::string& directory : included_read.directories()) listed += directory + " ";
    return kept + "| " + included + "| " + listed;
  });
  const std::string site = t.absolute("site");
  // The first walk lists three directories, the second only the root and "docs"; "node_modules"
  // appears in neither.
  EXPECT_EQ(report, " docs docs/old docs/old/a.txt index.html |  index.html | " + site + " " +
                        site + "/docs " + site + "/docs/old " + site + " " + site + "/docs ");
}
#endif

}  // namespace
}  // namespace trove
