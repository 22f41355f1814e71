// The macro call's argument as the library sees it: its top-level token
// trees, each with its kind, and a literal with its source text. That is all
// the argument check needs: any other tree is refused whatever it holds, a
// group (none-delimited ones included) with everything inside it, so
// nothing else crosses over.
#pragma once

#include <string>
#include <vector>

namespace trove {

enum class TreeKind { Group, Ident, Punct, Literal };

struct ArgumentTree {
  TreeKind kind;
  std::string text;  // a literal's source text; empty for the other kinds
};

using Argument = std::vector<ArgumentTree>;

}  // namespace trove
