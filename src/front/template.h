// Path templates: the macro's argument text with each `$NAME` replaced by the
// environment variable NAME. There is no other syntax: no braces, defaults or
// escape for a literal `$`, so every `$` must start a reference.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/error.h"
#include "src/utf8.h"

namespace trove {

// A variable's value, or nothing when it is unknown.
using Lookup = std::function<std::optional<std::string>(std::string_view name)>;

// The root path for `path_template`, or a MissingVariable or
// UnableToParseVariable error for the first reference that cannot be resolved.
Result<std::string> resolve_path(std::string_view path_template, const Lookup& lookup);

// The variable name at the front of `text` and what follows it, or nothing
// when `text` does not begin with a name.
std::optional<std::pair<std::string_view, std::string_view>> parse_identifier(
    std::string_view text);

// The environment variable `name`; nothing when it is unset or not UTF-8.
std::optional<std::string> get_env(std::string_view name);

// Splits `text` after the longest prefix whose characters `accept` takes one
// after another; `accept` is called once per accepted character and once for
// the first rejected one.
template <typename Predicate>
std::pair<std::string_view, std::string_view> take_while(std::string_view text,
                                                         Predicate&& accept) {
  size_t offset = 0;
  while (offset < text.size()) {
    size_t length = valid_sequence_length(text.substr(offset));
    if (length == 0) length = 1;  // not reachable for text, but never loop
    char32_t c = decode_code_point(text.substr(offset, length));
    if (!accept(c)) break;
    offset += length;
  }
  return {text.substr(0, offset), text.substr(offset)};
}

}  // namespace trove
