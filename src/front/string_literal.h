// A plain string literal's value, its escapes decoded as the compiler
// decodes them: what a pattern literal stands for, so that a pattern
// written in the macro means what the same literal means given to
// `Dir::glob` at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trove {

// The text that `literal` (a literal's source text) denotes; nothing unless
// it is a plain string literal without suffix.
std::optional<std::string> decode_string_literal(std::string_view literal);

}  // namespace trove
