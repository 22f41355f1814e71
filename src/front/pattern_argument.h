// The argument check of the form that takes patterns:
// `"path", exclude = ["...", ...], include = ["...", ...]`. The path is a
// plain string literal taken as `trove!` takes it, escapes undecoded; then,
// each after a comma, at most one `exclude` list and one `include` list, in
// either order, a trailing comma allowed. A list is plain string literals
// in brackets, separated by commas; each pattern is the literal's value,
// escapes decoded, and must be a well-formed filter pattern
// (filter_pattern.h). A refusal names the token tree at fault, or the call
// when there is none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/base/argument_tree.h"
#include "src/base/glob.h"

namespace trove {

struct PatternArgument {
  std::string path_template;
  Patterns patterns;
};

PatternArgument take_pattern_argument(const NestedArgument& argument);

// The message that refuses `pattern` (valid UTF-8), naming it and the byte
// where it breaks; nothing when it is well formed.
std::optional<std::string> pattern_refusal(std::string_view pattern);

}  // namespace trove
