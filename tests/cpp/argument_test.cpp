// The argument check: one plain string literal, its text taken as written.
#include "src/front/argument.h"

#include <gtest/gtest.h>

#include "src/expand.h"
#include "tests/cpp/fixture.h"

namespace trove {
namespace {

using testing::failure_of;

// `text` is the literal's whole source form, with its quotes and any prefix or suffix.
ArgumentTree literal(const std::string& text) { return {TreeKind::Literal, text}; }
ArgumentTree other(TreeKind kind) { return {kind, ""}; }

TEST(TakePathTemplate, RefusesEverythingButOnePlainStringLiteral) {
  // Where two tokens are given with the valid literal first, the count has to cause the refusal.
  // The single literals after them each differ from a plain string by a prefix, a suffix or their
  // kind of value.
  const std::vector<Argument> refused = {
      {},
      {literal("\"a\""), other(TreeKind::Punct)},
      {literal("\"a\""), literal("\"b\"")},
      {other(TreeKind::Ident)},
      {other(TreeKind::Punct)},
      {other(TreeKind::Group)},
      {other(TreeKind::Group), literal("\"a\"")},
      {literal("r\"a\"")},
      {literal("r#\"a\"#")},
      {literal("b\"a\"")},
      {literal("br\"a\"")},
      {literal("c\"a\"")},
      {literal("cr\"a\"")},
      {literal("'a'")},
      {literal("b'a'")},
      {literal("1")},
      {literal("1.5")},
      {literal("\"a\"suffix")},
  };
  // The message is the same for the whole list, so the index tells which case failed.
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(failure_of([&] { take_path_template(refused[i]); }),
              "This macro only accepts a single, non-empty string argument")
        << "case " << i;
  }
}

TEST(TakePathTemplate, KeepsTheTextBetweenTheQuotesAsWritten) {
  // Escapes stay undecoded: a backslash and an `n` between `a` and `b` come back as four
  // characters, while a real line break stays one character.
  for (auto [text, expected] : {std::pair{"\"assets\"", "assets"},
                                {"\"\"", ""},
                                {"\"a\\\\b\"", "a\\\\b"},
                                {"\"a\\\"b\"", "a\\\"b"},
                                {"\"a\\nb\"", "a\\nb"},
                                {"\"line\nbreak\"", "line\nbreak"}}) {
    EXPECT_EQ(take_path_template({literal(text)}), expected);
  }
}

// The test above shows this literal passing the argument check, so the failure here comes from a
// later step.
TEST(Expand, TheEmptyLiteralFailsAsTheEmptyPath) {
  EXPECT_EQ(failure_of([] { expand({literal("\"\"")}); }), "\"\" is not a directory");
}

TEST(Expand, TemplateErrorsShowTheirDebugForm) {
  // A value inherited from the environment would let the lookup succeed.
  testing::unset_env("TROVE_TEST_UNSET");
  EXPECT_EQ(failure_of([] { expand({literal("\"$TROVE_TEST_UNSET/x\"")}); }),
            "called `Result::unwrap()` on an `Err` value: MissingVariable { variable: "
            "\"TROVE_TEST_UNSET\" }");
}

}  // namespace
}  // namespace trove
