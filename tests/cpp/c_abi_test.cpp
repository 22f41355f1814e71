// The C entry point: one sink call per expansion, a status that says which
// text it got, and no exception leaving it whatever the records hold.
#include "src/host/c_abi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpp/fixture.h"

namespace {

// The sink's context: `calls` tells one delivery from none or several, which `text` cannot, as it
// holds just the latest.
struct Received {
  int calls = 0;
  std::string text;
};

void collect(void* ctx, const char* data, size_t len) {
  auto* received = static_cast<Received*>(ctx);
  ++received->calls;
  // Copied by length, so the data needs no terminator and may be gone once the sink returns.
  received->text.assign(data, len);
}

// The record borrows the string's storage, so `text` must outlive it. A temporary string would
// leave the pointer dangling once the full expression ends.
trove_token token(uint32_t kind, const std::string& text) {
  return {kind, text.data(), text.size()};
}

std::pair<int, Received> expand(const std::vector<trove_token>& tokens) {
  Received received;
  int status = trove_expand(tokens.data(), tokens.size(), collect, &received, nullptr, nullptr);
  return {status, received};
}

TEST(CAbi, DeliversTheExpressionOrTheMessageOnce) {
  trove::testing::TempTree t;
  const std::string literal = "\"" + t.root() + "\"";
  auto [status, received] = expand({token(TROVE_TOKEN_LITERAL, literal)});
  EXPECT_EQ(status, TROVE_EXPANDED);
  EXPECT_EQ(received.calls, 1);
  // The root's path relative to itself is empty, hence the first literal `""`. Searching backwards
  // from position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(received.text.rfind("trove :: Dir :: new ( \"\" ,", 0), 0u);

  const std::string comma = ",";
  // Each expand() starts from a fresh Received, so the count of 1 below is for this run and does
  // not add to the first.
  std::tie(status, received) =
      expand({token(TROVE_TOKEN_LITERAL, literal), token(TROVE_TOKEN_PUNCT, comma)});
  EXPECT_EQ(status, TROVE_FAILED);
  EXPECT_EQ(received.calls, 1);
  EXPECT_EQ(received.text, "This macro only accepts a single, non-empty string argument");

  // Only a literal's text is read: the same text as another kind is refused.
  for (uint32_t kind : {TROVE_TOKEN_GROUP, TROVE_TOKEN_IDENT, TROVE_TOKEN_PUNCT}) {
    std::tie(status, received) = expand({token(kind, literal)});
    EXPECT_EQ(status, TROVE_FAILED);
    EXPECT_EQ(received.text, "This macro only accepts a single, non-empty string argument");
  }
  // A null pointer with length 3 is tolerated on a group, whose text is not needed, and the
  // argument check answers. The next test gives the same pair to a literal and gets the adapter
  // message.
  std::tie(status, received) = expand({trove_token{TROVE_TOKEN_GROUP, nullptr, 3}});
  EXPECT_EQ(received.text, "This macro only accepts a single, non-empty string argument");
}

TEST(CAbi, MalformedRecordsFailWithAMessage) {
  const std::string text = "x";
  // The first record has a kind the entry point does not know, the second claims three bytes
  // behind a null pointer. Both are turned down with a message of their own, not the argument
  // check's.
  for (const trove_token& bad : {token(9, text), trove_token{TROVE_TOKEN_LITERAL, nullptr, 3}}) {
    auto [status, received] = expand({bad});
    EXPECT_EQ(status, TROVE_FAILED);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.text.rfind("trove: the adapter sent", 0), 0u) << received.text;
  }
  Received received;
  // The count of 2 promises tokens that the null array cannot hold.
  EXPECT_EQ(trove_expand(nullptr, 2, collect, &received, nullptr, nullptr), TROVE_FAILED);
  EXPECT_EQ(received.text, "trove: the adapter sent no tokens");
}

struct Input {
  uint32_t kind;
  std::string text;
  bool operator==(const Input& other) const { return kind == other.kind && text == other.text; }
};

// Appends in the order of the calls, so comparing the vectors also checks order and repeats.
void collect_input(void* ctx, uint32_t kind, const char* data, size_t len) {
  static_cast<std::vector<Input>*>(ctx)->push_back({kind, std::string(data, len)});
}

// The root alone: the same argument check and template as the expansion,
// the variables named reported, and nothing on disk looked at.
TEST(CAbi, ResolvesTheRootWithTheExpansionsMessages) {
  // Both variables are put in a known state first, so the outcome does not hang on the environment
  // the tests run in.
  trove::testing::set_env("TROVE_ROOT_TEST", "base");
  trove::testing::unset_env("TROVE_ROOT_UNSET");
  struct Case {
    std::string literal;
    int status;
    std::string text;
    std::vector<Input> inputs;
  };
  // `$TROVE_ROOT_TEST/none` becomes `base/none` with one variable reported. The empty literal
  // succeeds with an empty path here, though a full expansion fails on it. An unset variable fails
  // and is not reported as an input.
  const Case cases[] = {
      {"\"$TROVE_ROOT_TEST/none\"",
       TROVE_EXPANDED,
       "base/none",
       {{TROVE_INPUT_VARIABLE, "TROVE_ROOT_TEST"}}},
      {"\"\"", TROVE_EXPANDED, "", {}},
      {"\"$TROVE_ROOT_UNSET\"",
       TROVE_FAILED,
       "called `Result::unwrap()` on an `Err` value: MissingVariable { variable: "
       "\"TROVE_ROOT_UNSET\" }",
       {}},
      {"r\"x\"", TROVE_FAILED, "This macro only accepts a single, non-empty string argument", {}},
  };
  for (const Case& c : cases) {
    // Points into `c.literal`, which lives as long as `cases`.
    trove_token argument = token(TROVE_TOKEN_LITERAL, c.literal);
    Received received;
    std::vector<Input> inputs;
    int status = trove_resolve_root(&argument, 1, collect, &received, collect_input, &inputs);
    EXPECT_EQ(status, c.status) << c.literal;
    EXPECT_EQ(received.calls, 1) << c.literal;
    EXPECT_EQ(received.text, c.text) << c.literal;
    EXPECT_EQ(inputs, c.inputs) << c.literal;
  }
}

}  // namespace
