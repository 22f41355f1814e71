/*
 * Writes a token stream as text by mutual recursion: render_into goes through one level, and
 * render_tree writes a single tree, calling back into render_into for a group's contents. The
 * space wanted after a tree is only noted, then written once a next tree turns up. So no level
 * ends in a stray space, and the text is appended to one string throughout.
 */
#include "src/host/token.h"

namespace trove {
namespace {

struct Delimiters {
  const char* open;
  const char* close;
};

Delimiters delimiters_of(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis:
      return {"(", ")"};
    case Delimiter::Brace:
      return {"{", "}"};
    case Delimiter::Bracket:
      return {"[", "]"};
    case Delimiter::None:
      break;
  }
  return {"", ""};
}

// Writes one tree; returns whether a space belongs after it.
bool render_tree(std::string& out, const TokenTree& tree) {
  if (const auto* group = std::get_if<Group>(&tree.node)) {
    Delimiters d = delimiters_of(group->delimiter);
    out += d.open;
    if (*d.open != '\0') out += ' ';
    render_into(out, group->stream);
    // An empty group keeps just the space after its opening delimiter, giving `( )` with one
    // space.
    if (!group->stream.empty() && *d.close != '\0') out += ' ';
    out += d.close;
    return true;
  }
  if (const auto* ident = std::get_if<Ident>(&tree.node)) {
    out += ident->text;
    return true;
  }
  if (const auto* punct = std::get_if<Punct>(&tree.node)) {
    out += punct->ch;
    return punct->spacing == Spacing::Alone;
  }
  out += std::get<Literal>(tree.node).text;
  return true;
}

}  // namespace

void render_into(std::string& out, const TokenStream& stream) {
  bool space = false;
  for (const TokenTree& tree : stream) {
    if (space) out += ' ';
    space = render_tree(out, tree);
  }
}

std::string render(const TokenStream& stream) {
  std::string out;
  render_into(out, stream);
  return out;
}

}  // namespace trove
