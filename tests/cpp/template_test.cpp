// Path templates: substitution, greedy names, and the first failing reference.
#include "src/front/template.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <vector>

#include "tests/cpp/fixture.h"

namespace trove {
namespace {

// Stands in for the process environment and records each name asked for, so tests can check the
// order of lookups as well as the result.
struct Environment {
  // `C` holds a reference to show that a substituted value is not expanded again, and `E` is set
  // but empty, which must not count as missing. The transparent comparator lets `find` take a
  // string_view.
  std::map<std::string, std::string, std::less<>> values = {
      {"A", "x"}, {"B", "y"}, {"C", "$B"}, {"E", ""}, {"_", "u"}, {"A1", "a1"}, {"_1", "u1"}};
  std::vector<std::string> asked;

  // A temporary that lives as long as the call it is passed to.
  auto lookup() {
    // The callable holds a pointer to this Environment, which must therefore outlive it.
    return [this](std::string_view name) -> std::optional<std::string> {
      // Recorded before the search, so a name that turns out to be missing is listed too.
      asked.emplace_back(name);
      auto found = values.find(name);
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  }
};

// The resolved path, or the error's debug form.
std::string resolve(std::string_view path_template, Environment& env) {
  Expected<std::string> result = resolve_path(path_template, env.lookup());
  return result.ok() ? result.value() : result.error().debug();
}

TEST(ResolvePath, Cases) {
  struct Case {
    std::string path_template;
    std::string expected;
  };
  // A name runs as far as it can: `$AB` asks for `AB` and fails, while `$A-B` stops at the dash
  // and gives `x-B`. A parse error carries everything from the offending `$` to the end, as `$1/z`
  // shows. In `$U/$1` both references are bad, and the earlier one is reported.
  const Case cases[] = {
      {"dir", "dir"},
      {"", ""},
      {"$A/$B", "x/y"},
      {"$A$B", "xy"},
      {"$A-B", "x-B"},
      {"$A.B", "x.B"},
      {"$AB", "MissingVariable { variable: \"AB\" }"},
      {"$_", "u"},
      {"$A1", "a1"},
      {"$_1", "u1"},
      {"$1", "UnableToParseVariable { rest: \"$1\" }"},
      {"p/$", "UnableToParseVariable { rest: \"$\" }"},
      {"$$A", "UnableToParseVariable { rest: \"$$A\" }"},
      {"${A}", "UnableToParseVariable { rest: \"${A}\" }"},
      {"$\u00e9", "UnableToParseVariable { rest: \"$\u00e9\" }"},
      {"$A\u00e9", "x\u00e9"},
      {"$A/$1/z", "UnableToParseVariable { rest: \"$1/z\" }"},
      {"$U/$1", "MissingVariable { variable: \"U\" }"},
      {"$C", "$B"},
      {"$E/d", "/d"},
      {"a/$1\\\"", "UnableToParseVariable { rest: \"$1\\\\\\\"\" }"},
      {"$1\n\u0301\u200b", "UnableToParseVariable { rest: \"$1\\n\\u{301}\\u{200b}\" }"},
  };
  for (const Case& c : cases) {
    // A new environment for each row keeps the recorded names of one from reaching the next.
    Environment env;
    EXPECT_EQ(resolve(c.path_template, env), c.expected) << c.path_template;
  }
}

TEST(ResolvePath, LooksUpEachReferenceInOrderAndStopsAtTheFirstFailure) {
  Environment env;
  resolve("dir", env);
  EXPECT_TRUE(env.asked.empty());

  resolve("$A/$A/$U/$B", env);
  // `A` is looked up twice because results are not remembered between references, and `B` is
  // absent because `U` failed before it.
  EXPECT_EQ(env.asked, (std::vector<std::string>{"A", "A", "U"}));
}

TEST(ResolvePath, DisplayFormsOfTheRecords) {
  EXPECT_EQ(Error::missing_variable("X").display(), "Unable to resolve $X");
  EXPECT_EQ(Error::unable_to_parse_variable("$1").display(),
            "Unable to parse a variable from \"$1\"");
}

TEST(ParseIdentifier, TakesTheLongestNameAndNoLeadingDigit) {
  auto name = parse_identifier("Ab_9/rest");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, "Ab_9");
  EXPECT_EQ(name->second, "/rest");
  EXPECT_FALSE(parse_identifier("9a"));
  EXPECT_FALSE(parse_identifier(""));
  EXPECT_FALSE(parse_identifier("\u00e9"));
}

TEST(GetEnv, UnsetAndNonUtf8CountAsMissingAndEmptyIsAValue) {
  testing::set_env("TROVE_TEST_EMPTY", "");
#if defined(_WIN32)
  testing::set_env("TROVE_TEST_BAD", "a\xed\xa0\x80");  // an unpaired surrogate
#else
  // The byte 0xFF cannot occur in UTF-8.
  testing::set_env("TROVE_TEST_BAD", "a\xff");
#endif
  testing::set_env("TROVE_TEST_GOOD", "v\u00e9");
  testing::unset_env("TROVE_TEST_UNSET");
  // The explicit optional keeps an empty value distinct from nullopt, which is what an unset
  // variable gives.
  EXPECT_EQ(get_env("TROVE_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(get_env("TROVE_TEST_BAD"), std::nullopt);
  EXPECT_EQ(get_env("TROVE_TEST_GOOD"), std::optional<std::string>("v\u00e9"));
  EXPECT_EQ(get_env("TROVE_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace trove
