// Resolving `$NAME` references against the environment.
#include "src/front/template.h"

#include <stdlib.h>

#include "src/base/utf8.h"

namespace trove {
namespace {

bool is_name_start(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_byte(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> parse_identifier(
    std::string_view text) {
  if (text.empty() || !is_name_start(text.front())) return std::nullopt;
  size_t end = 1;
  while (end < text.size() && is_name_byte(text[end])) ++end;
  return std::make_pair(text.substr(0, end), text.substr(end));
}

Expected<std::string> resolve_path(std::string_view path_template, const Lookup& lookup) {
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
    if (!name) return Error::unable_to_parse_variable(std::string(tail));
    std::optional<std::string> value = lookup(name->first);
    if (!value) return Error::missing_variable(std::string(name->first));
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
