// Rendering of the token model: the spacing the generated text relies on.
#include "src/host/token.h"

#include <gtest/gtest.h>

#include <functional>

#include "src/output/expression.h"

namespace trove {
namespace {

TEST(Render, SpacesNeighboursButNotAfterJointPunctuation) {
  // The quote is joint, so it renders against its neighbour as `'static`.
  TokenStream inner = {{Punct{'\'', Spacing::Joint}}, {Ident{"static"}}, {Punct{','}}};
  // The first colon is joint and the second is not, which gives `::` followed by a space.
  TokenStream stream = {{Ident{"a"}},
                        {Punct{':', Spacing::Joint}},
                        {Punct{':'}},
                        {Ident{"b"}},
                        {Group{Delimiter::Parenthesis, inner}},
                        {Group{Delimiter::Bracket, {}}},
                        {Group{Delimiter::Brace, {{Literal{"\"x\""}}}}},
                        {Group{Delimiter::None, {{Ident{"n"}}}}}};
  EXPECT_EQ(render(stream), "a :: b ( 'static , ) [ ] { \"x\" } n");
}

TEST(Expression, EveryTokenIsAtTheCallSiteAndPiecesAreSpliced) {
  TokenStream file = file_expression("f", include_form("/abs/f"));
  // The eight are `trove`, two colons, `File`, two colons, `new` and the argument group; the
  // group's five are the name, a comma, `include_bytes`, `!` and its own group.
  ASSERT_EQ(file.size(), 8u);
  ASSERT_EQ(std::get<Group>(file.back().node).stream.size(), 5u);
  TokenStream dir = dir_expression("", {file_entry(file), file_entry(file)});
  // Index 2 is the block, after the relative path and the comma.
  const TokenStream& block =
      std::get<Group>(std::get<Group>(dir.back().node).stream[2].node).stream;
  ASSERT_EQ(block.size(), 12u);
  // Each entry is eight tokens, with one comma between the two: 8 + 1 + 8.
  EXPECT_EQ(std::get<Group>(block[9].node).stream.size(), 17u);  // 9n - 1 for n = 2

  // A std::function, so that the lambda can call itself for nested groups.
  std::function<void(const TokenStream&)> all_at_call_site = [&](const TokenStream& s) {
    for (const TokenTree& t : s) {
      std::visit([](const auto& node) { EXPECT_EQ(node.span, Span::CallSite); }, t.node);
      if (const auto* g = std::get_if<Group>(&t.node)) all_at_call_site(g->stream);
    }
  };
  all_at_call_site(dir);
}

}  // namespace
}  // namespace trove
