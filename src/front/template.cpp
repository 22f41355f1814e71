// Resolving `$NAME` references against the environment.
#include "src/front/template.h"

#include <stdlib.h>

#include "src/base/utf8.h"

#if defined(_WIN32)
#include "src/base/windows_api.h"
#include "src/base/wtf8.h"
#endif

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

Expected<std::string> resolve_path(std::string_view path_template, Lookup lookup) {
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

#if defined(_WIN32)

// Through the wide call: the C runtime's getenv gives the value in the
// local code page. Names are matched without regard to case, as Windows does.
std::optional<std::string> get_env(std::string_view name) {
  std::optional<std::u16string> wide_name = utf16_from_wtf8(name);
  if (!wide_name) return std::nullopt;
  std::wstring key(as_wide(*wide_name));
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // An empty value gives 0 too, without an error.
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // the room needed, terminator included
  }
  std::string text = wtf8_from_utf16(as_utf16(value));
  if (!is_valid_utf8(text)) return std::nullopt;  // an unpaired surrogate
  return text;
}

#else

std::optional<std::string> get_env(std::string_view name) {
  const char* value = getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

#endif

}  // namespace trove
