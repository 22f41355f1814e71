// The token model that stands in for the compiler's: streams of token trees,
// each carrying a span. The macro's output is built in it and rendered to
// source text once, and the argument check reads the call's input from it.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace trove {

// Where a token comes from. Everything the macro makes carries the call site;
// tokens that arrive with the call's argument keep their own.
enum class Span { CallSite, Input };

enum class Delimiter { Parenthesis, Brace, Bracket, None };

// Joint punctuation is glued to the next token, as the first `:` of `::`.
enum class Spacing { Joint, Alone };

struct TokenTree;
using TokenStream = std::vector<TokenTree>;

struct Group {
  Delimiter delimiter;
  TokenStream stream;
  Span span = Span::CallSite;
};

struct Ident {
  std::string text;
  Span span = Span::CallSite;
};

struct Punct {
  char ch;
  Spacing spacing = Spacing::Alone;
  Span span = Span::CallSite;
};

// A literal is kept as its source text: quotes, prefix, escapes and suffix
// exactly as the compiler would render it.
struct Literal {
  std::string text;
  Span span = Span::CallSite;
};

struct TokenTree {
  std::variant<Group, Ident, Punct, Literal> node;
};

// Renders `stream` as one line: one space between neighbouring trees, none
// after joint punctuation; a group is its delimiters around its contents,
// spaced the same way.
std::string render(const TokenStream& stream);

// Appends the rendering of `stream` to `out`.
void render_into(std::string& out, const TokenStream& stream);

}  // namespace trove
