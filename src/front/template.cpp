#include "src/front/template.h"

#include <stdlib.h>

namespace trove {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> parse_identifier(
    std::string_view text) {
  int calls = 0;
  auto [head, tail] = take_while(text, [&calls](char32_t c) {
    ++calls;
    if (c == '_') return true;
    if (is_ascii_letter(c)) return true;
    return is_ascii_digit(c) && calls > 1;
  });
  if (head.empty()) return std::nullopt;
  return std::make_pair(head, tail);
}

Result<std::string> resolve_path(std::string_view path_template, const Lookup& lookup) {
  std::string resolved;
  std::string_view remaining = path_template;
  for (;;) {
    size_t dollar = remaining.find('$');
    if (dollar == std::string_view::npos) {
      resolved.append(remaining);
      return resolved;
    }
    resolved.append(remaining.substr(0, dollar));
    std::string_view tail = remaining.substr(dollar);
    auto name = parse_identifier(tail.substr(1));
    if (!name) return BoxedError::unable_to_parse_variable(std::string(tail));
    std::optional<std::string> value = lookup(name->first);
    if (!value) return BoxedError::missing_variable(std::string(name->first));
    resolved.append(*value);
    remaining = name->second;
  }
}

std::optional<std::string> get_env(std::string_view name) {
  const char* value = getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace trove
