// The argument check: a `trove!` call takes exactly one plain string literal
// without suffix, and its template is the literal's text between the quotes
// exactly as written, escapes undecoded.
#pragma once

#include <string>

#include "src/base/argument_tree.h"

namespace trove {

// The one message for every refused argument.
inline constexpr const char* kArgumentMessage =
    "This macro only accepts a single, non-empty string argument";

// The path template of a call whose argument is `argument`; fails the run
// unless it is a single plain string literal.
std::string take_path_template(const Argument& argument);

// A literal's source text less its surrounding double quotes; fails the run
// when it is not a plain string literal without suffix.
std::string unwrap_string_literal(const std::string& literal);

}  // namespace trove
