// The macro call's argument as the library sees it. For `trove!`, its
// top-level token trees, each with its kind, and a literal with its source
// text. That is all its argument check needs: any other tree is refused
// whatever it holds, a group (none-delimited ones included) with everything
// inside it, so nothing else crosses over.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace trove {

enum class TreeKind { Group, Ident, Punct, Literal };

struct ArgumentTree {
  TreeKind kind;
  std::string text;  // a literal's source text; empty for the other kinds
};

using Argument = std::vector<ArgumentTree>;

// The argument of the form that takes patterns, which needs what its lists
// hold: every token tree in order, each group followed by the trees inside
// it. A literal's text is its source text, an identifier's its name, a
// punctuation's its character, a group's its opening delimiter.
struct NestedTree {
  TreeKind kind;
  std::string text;
  size_t inner = 0;  // for a group: how many of the trees after it lie inside it
};

using NestedArgument = std::vector<NestedTree>;

}  // namespace trove
