/*
 * Turns the source form of a Rust string or byte-string literal into the bytes it denotes. Both
 * decoders share one path: decode_quoted checks the prefix and the outer quotes, then hands the
 * inside to decode_contents, whose flag switches between the text rules and the byte rules. A
 * refusal at any step discards the partial output and gives nullopt. Apart from that path,
 * take_literal only finds where a literal begins and ends in a longer text, and does not judge its
 * escapes.
 */
#include "tests/cpp/rust_literal.h"

#include <cstdint>

#include "src/base/utf8.h"
#include "tests/cpp/utf8_encode.h"

namespace trove::testing {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `\u{...}` at the front of `rest` (just after the backslash and `u`): one to
// six hex digits, underscores allowed after the first, a scalar value.
std::optional<uint32_t> unicode_escape(std::string_view rest, size_t& used) {
  if (rest.empty() || rest[0] != '{') return std::nullopt;
  uint32_t value = 0;
  int digits = 0;
  size_t i = 1;
  for (; i < rest.size() && rest[i] != '}'; ++i) {
    // A leading underscore is not let through here, so hex_value gives -1 for it and the escape is
    // refused.
    if (rest[i] == '_' && digits > 0) continue;
    int digit = hex_value(rest[i]);
    // Six digits fill at most 24 bits, so the shift below cannot overflow.
    if (digit < 0 || ++digits > 6) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  if (i == rest.size() || digits == 0) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  // Counts both braces, so the caller lands just after the escape: `{e9}` gives 4. It is set on
  // success alone.
  used = i + 1;
  return value;
}

// rustc denies the bidirectional controls U+202A-U+202E and U+2066-U+2069
// written as themselves in a literal: they can make code read differently.
bool is_bidi_control_at(std::string_view body, size_t i) {
  std::string_view s = body.substr(i, 3);
  if (s.size() < 3 || s[0] != '\xE2') return false;
  auto third = static_cast<unsigned char>(s[2]);
  return (s[1] == '\x80' && third >= 0xAA && third <= 0xAE) ||
         (s[1] == '\x81' && third >= 0xA6 && third <= 0xA9);
}

// Decodes the contents between the quotes; `bytes` selects the byte-string
// rules. Raw characters are copied as their UTF-8 bytes.
std::optional<std::string> decode_contents(std::string_view body, bool bytes) {
  // Checking the whole body first is what lets the loop copy raw characters one byte at a time.
  if (!bytes && !is_valid_utf8(body)) return std::nullopt;
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    if (!bytes && is_bidi_control_at(body, i)) return std::nullopt;
    auto c = static_cast<unsigned char>(body[i]);
    // Only an unescaped quote gets here, since the escape branch below consumes the backslash and
    // its next character together.
    if (c == '"' || c == '\r') return std::nullopt;
    if (bytes && c >= 0x80) return std::nullopt;
    if (c != '\\') {
      out.push_back(body[i++]);
      continue;
    }
    if (i + 1 == body.size()) return std::nullopt;
    char kind = body[i + 1];
    i += 2;
    switch (kind) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '0':
        out.push_back('\0');
        break;
      case '\\':
      case '\'':
      case '"':
        out.push_back(kind);
        break;
      case 'x': {
        if (i + 2 > body.size()) return std::nullopt;
        int high = hex_value(body[i]);
        int low = hex_value(body[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        int value = high << 4 | low;
        if (!bytes && value > 0x7F) return std::nullopt;
        out.push_back(static_cast<char>(value));
        i += 2;
        break;
      }
      case 'u': {
        size_t used = 0;
        std::optional<uint32_t> value = unicode_escape(body.substr(i), used);
        if (bytes || !value) return std::nullopt;
        append_utf8(out, *value);
        i += used;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> decode_quoted(std::string_view source, std::string_view prefix,
                                         bool bytes) {
  // The two extra characters are the quotes, so a lone `"` cannot serve as both the opening and
  // the closing one.
  if (source.size() < prefix.size() + 2 || source.substr(0, prefix.size()) != prefix ||
      source[prefix.size()] != '"' || source.back() != '"') {
    return std::nullopt;
  }
  return decode_contents(source.substr(prefix.size() + 1, source.size() - prefix.size() - 2),
                         bytes);
}

}  // namespace

std::optional<std::string> decode_string_literal(std::string_view source) {
  return decode_quoted(source, "", false);
}

std::optional<std::string> decode_byte_string_literal(std::string_view source) {
  return decode_quoted(source, "b", true);
}

std::string_view take_literal(std::string_view text, size_t& at) {
  const size_t quote = text.find('"', at);
  const size_t start = quote > 0 && text[quote - 1] == 'b' ? quote - 1 : quote;
  // Escapes are stepped over in pairs, so in `"a\"b"` the inner quote does not end the literal.
  at = quote + 1;
  while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
  ++at;
  return text.substr(start, at - start);
}

}  // namespace trove::testing
