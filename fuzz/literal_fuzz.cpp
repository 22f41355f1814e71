// Fuzz target for literal rendering. The input, as bytes, becomes a
// byte-string literal; the input as text (lossily where it is not UTF-8)
// becomes a string literal and a quoted form. An independent reader checks
// that each denotes exactly its input and that every character was written
// by the escape rules: printable characters as themselves, the rest escaped
// in their one canonical spelling.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "src/base/escape.h"
#include "src/base/unicode_table.h"
#include "src/base/utf8.h"
#include "src/output/expression.h"
#include "tests/cpp/rust_literal.h"

namespace {

using trove::fuzzing::check;

bool is_hex_lower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A byte-string literal body holds printable ASCII as itself and nothing
// else raw; `\x` spells only bytes without a short escape.
void check_byte_spelling(std::string_view body) {
  for (size_t i = 0; i < body.size(); ++i) {
    auto c = static_cast<unsigned char>(body[i]);
    check(c >= 0x20 && c <= 0x7E, "raw byte outside printable ASCII in a byte-string literal");
    if (c != '\\') continue;
    char kind = body[++i];
    check(kind != '\'', "a quote escaped in a byte-string literal");
    if (kind != 'x') continue;
    check(is_hex_lower(body[i + 1]) && is_hex_lower(body[i + 2]), "\\x digits not lowercase");
    int value = std::stoi(std::string(body.substr(i + 1, 2)), nullptr, 16);
    bool short_form = value == 0 || value == '\t' || value == '\n' || value == '\r' ||
                      value == '"' || value == '\\';
    check(!short_form && (value < 0x20 || value >= 0x7F), "\\x used where a plain form exists");
    i += 2;
  }
}

// A string literal body holds every character that needs no escape as
// itself, and `\u{...}` only for those that do, lowercase, no leading zero.
void check_text_spelling(std::string_view body) {
  for (size_t i = 0; i < body.size();) {
    auto c = static_cast<unsigned char>(body[i]);
    if (c != '\\') {
      size_t length = trove::valid_sequence_length(body.substr(i));
      char32_t code_point = trove::decode_code_point(body.substr(i, length));
      check(code_point >= 0x20 && code_point != 0x7F, "raw control character in a string literal");
      check(!trove::needs_unicode_escape(code_point), "raw character that needs an escape");
      i += length;
      continue;
    }
    char kind = body[i + 1];
    check(kind != 'x' && kind != '\'', "\\x or \\' in a string literal");
    if (kind != 'u') {
      i += 2;
      continue;
    }
    size_t close = body.find('}', i);
    std::string_view digits = body.substr(i + 3, close - i - 3);
    check(digits.size() > 1 || digits != "0", "NUL written as \\u{0}");
    check(digits[0] != '0', "leading zero in \\u{...}");
    for (char d : digits) check(is_hex_lower(d), "\\u{...} digits not lowercase");
    auto code_point = static_cast<char32_t>(std::stoul(std::string(digits), nullptr, 16));
    bool short_form = code_point == '\t' || code_point == '\n' || code_point == '\r';
    check(!short_form, "\\u{...} used where a short escape exists");
    check(code_point < 0x20 || code_point == 0x7F || trove::needs_unicode_escape(code_point),
          "\\u{...} for a character that stands for itself");
    i = close + 1;
  }
}

// The literals of one file entry as the walk writes it, in order.
std::pair<std::string, std::string> entry_literals(const std::string& entry) {
  constexpr std::string_view kOpening = "trove :: DirEntry :: File ( trove :: File :: new ( ";
  check(entry.rfind(kOpening, 0) == 0, "a file entry does not open as it should");
  size_t at = kOpening.size();
  std::string first(trove::testing::take_literal(entry, at));
  std::string second(trove::testing::take_literal(entry, at));
  return {first, second};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string text = trove::lossy_utf8(input);

  std::string inlined;
  trove::inline_file_entry_text(inlined, {"", text}, input);
  auto [literal, bytes] = entry_literals(inlined);
  check(trove::testing::decode_byte_string_literal(bytes) == std::string(input),
        "the byte-string literal does not denote its input");
  check_byte_spelling(std::string_view(bytes).substr(2, bytes.size() - 3));
  check(trove::testing::decode_string_literal(literal) == text,
        "the string literal does not denote its input");
  check_text_spelling(std::string_view(literal).substr(1, literal.size() - 2));
  check(trove::quote_text(text) == literal, "the quoted form differs from the string literal");

  // Both texts of an included file ending in the same part, escaped once.
  std::string included;
  trove::include_file_entry_text(included, {trove::escaped("d/"), text},
                                 {trove::escaped("/r\\"), text});
  auto [relative, absolute] = entry_literals(included);
  check(trove::testing::decode_string_literal(relative) == "d/" + text,
        "the relative text does not denote its input");
  check(trove::testing::decode_string_literal(absolute) == "/r\\" + text,
        "the include path does not denote its input");
  return 0;
}
