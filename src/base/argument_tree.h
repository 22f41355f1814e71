// The macro call's argument as the library sees it: its top-level token
// trees, each with its kind, its delimiter if it is a group, and its source
// text if it is a literal (an identifier's name or a punctuation character
// otherwise). That is all the argument check needs: a group is refused
// whatever it holds, so its contents never cross over.
#pragma once

#include <string>
#include <vector>

namespace trove {

enum class TreeKind { Group, Ident, Punct, Literal };

enum class Delimiter { Parenthesis, Brace, Bracket, None };

struct ArgumentTree {
  TreeKind kind;
  Delimiter delimiter = Delimiter::None;  // for a group
  std::string text;
};

using Argument = std::vector<ArgumentTree>;

}  // namespace trove
