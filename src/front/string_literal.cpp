// Decoding the escapes of a plain string literal.
#include "src/front/string_literal.h"

#include "src/base/utf8.h"

namespace trove {
namespace {

std::optional<unsigned> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The character of the escape that `rest` begins just past its `\`, moving
// `rest` past it; nothing for an escape that the compiler would refuse.
std::optional<char32_t> take_escape(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  char kind = rest.front();
  rest.remove_prefix(1);
  switch (kind) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case '0':
      return '\0';
    case '\\':
    case '\'':
    case '"':
      return static_cast<char32_t>(kind);
    case 'x': {
      if (rest.size() < 2) return std::nullopt;
      auto high = hex_digit_value(rest[0]);
      auto low = hex_digit_value(rest[1]);
      if (!high || !low || *high > 7) return std::nullopt;
      rest.remove_prefix(2);
      return static_cast<char32_t>(*high << 4 | *low);
    }
    case 'u': {
      // `\u{...}`: up to six hexadecimal digits, underscores between them.
      if (rest.empty() || rest.front() != '{') return std::nullopt;
      size_t close = rest.find('}');
      if (close == std::string_view::npos) return std::nullopt;
      char32_t value = 0;
      size_t digits = 0;
      for (char c : rest.substr(1, close - 1)) {
        if (c == '_' && digits > 0) continue;
        auto digit = hex_digit_value(c);
        if (!digit || ++digits > 6) return std::nullopt;
        value = value << 4 | *digit;
      }
      if (digits == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
      rest.remove_prefix(close + 1);
      return value;
    }
    default:
      return std::nullopt;
  }
}

bool is_skipped_after_continuation(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::optional<std::string> decode_string_literal(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
  std::string_view rest = literal.substr(1, literal.size() - 2);
  std::string text;
  text.reserve(rest.size());
  while (!rest.empty()) {
    size_t escape = rest.find('\\');
    text.append(rest.substr(0, escape));
    if (escape == std::string_view::npos) break;
    rest.remove_prefix(escape + 1);
    if (!rest.empty() && rest.front() == '\n') {
      // A line continuation: the line feed and the whitespace after it go.
      while (!rest.empty() && is_skipped_after_continuation(rest.front())) rest.remove_prefix(1);
      continue;
    }
    std::optional<char32_t> c = take_escape(rest);
    if (!c) return std::nullopt;
    append_utf8(text, *c);
  }
  return text;
}

}  // namespace trove
