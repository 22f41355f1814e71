// The argument check: one plain string literal, its text taken as written.
#include "src/front/argument.h"

#include <gtest/gtest.h>

#include "src/lib.h"
#include "tests/cpp/fixture.h"

namespace trove {
namespace {

using testing::failure_of;

TokenTree literal(const std::string& text) { return {Literal{text, Span::Input}}; }

TEST(TakePathTemplate, RefusesEverythingButOnePlainStringLiteral) {
  const std::vector<TokenStream> refused = {
      {},
      {literal("\"a\""), {Punct{',', Spacing::Alone, Span::Input}}},
      {literal("\"a\""), literal("\"b\"")},
      {{Ident{"assets", Span::Input}}},
      {{Punct{'/', Spacing::Alone, Span::Input}}},
      {{Group{Delimiter::Parenthesis, {literal("\"a\"")}, Span::Input}}},
      {{Group{Delimiter::Brace, {literal("\"a\"")}, Span::Input}}},
      {{Group{Delimiter::Bracket, {literal("\"a\"")}, Span::Input}}},
      {{Group{Delimiter::None, {literal("\"a\"")}, Span::Input}}},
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
  for (const TokenStream& input : refused) {
    EXPECT_EQ(failure_of([&] { take_path_template(input); }),
              "This macro only accepts a single, non-empty string argument")
        << render(input);
  }
}

TEST(TakePathTemplate, KeepsTheTextBetweenTheQuotesAsWritten) {
  for (auto [text, expected] : {std::pair{"\"assets\"", "assets"},
                                {"\"\"", ""},
                                {"\"a\\\\b\"", "a\\\\b"},
                                {"\"a\\\"b\"", "a\\\"b"},
                                {"\"a\\nb\"", "a\\nb"},
                                {"\"line\nbreak\"", "line\nbreak"}}) {
    EXPECT_EQ(take_path_template({literal(text)}), expected);
  }
}

TEST(Trove, TheEmptyLiteralFailsAsTheEmptyPath) {
  EXPECT_EQ(failure_of([] { trove({literal("\"\"")}); }), "\"\" is not a directory");
}

TEST(Trove, TemplateErrorsShowTheirDebugForm) {
  unsetenv("TROVE_TEST_UNSET");
  EXPECT_EQ(failure_of([] { trove({literal("\"$TROVE_TEST_UNSET/x\"")}); }),
            "called `Result::unwrap()` on an `Err` value: MissingVariable { variable: "
            "\"TROVE_TEST_UNSET\" }");
}

}  // namespace
}  // namespace trove
