// Path templates: the macro's argument text with each `$NAME` replaced by the
// environment variable NAME. There is no other syntax: no braces, defaults or
// escape for a literal `$`, so every `$` must start a reference.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/base/failure.h"
#include "src/base/function_ref.h"

namespace trove {

// A variable's value, or nothing when it is unknown.
using Lookup = FunctionRef<std::optional<std::string>(std::string_view name)>;

// The root path for `path_template`, or a MissingVariable or
// UnableToParseVariable error for the first reference that cannot be resolved.
Expected<std::string> resolve_path(std::string_view path_template, Lookup lookup);

// The variable name at the front of `text` (ASCII letters, digits and `_`,
// not beginning with a digit, as long as it goes) and what follows it, or
// nothing when `text` does not begin with a name.
std::optional<std::pair<std::string_view, std::string_view>> parse_identifier(
    std::string_view text);

// The environment variable `name`; nothing when it is unset or not UTF-8.
std::optional<std::string> get_env(std::string_view name);

}  // namespace trove
