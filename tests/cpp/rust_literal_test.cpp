// The literal reader that the fuzz targets and hostile-tree tests trust: it
// must read what rustc reads and refuse what rustc refuses, or a broken
// escape would pass unseen.
#include "tests/cpp/rust_literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trove::testing {
namespace {

using std::string_literals::operator""s;

// One row: a literal's source form and the bytes it must decode to, with nullopt where the reader
// must refuse it.
struct Case {
  std::string source;
  std::optional<std::string> denotes;
};

TEST(RustLiteral, ReadsStringLiteralsAsRustcDoes) {
  // Raw strings carry the backslashes to the decoder untouched, and the `s` suffix keeps expected
  // texts that hold a NUL from being cut short. `\01` must give a NUL and then the digit 1, as
  // Rust has no octal escapes. `"a\"` fails because its last quote is taken as the closing one,
  // which leaves a lone backslash inside.
  const Case cases[] = {
      {R"("")", ""},
      {R"("a\"b'c\\d")", "a\"b'c\\d"},
      {R"("\0\t\n\r\'")", "\0\t\n\r'"s},
      {R"("\01")", "\0"s + "1"},
      {R"("\x41\x7f")", "A\x7f"},
      {R"("\u{0}\u{301}\u{10ffff}\u{1_F600}")", "\0\xCC\x81\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80"s},
      {"\"\xC3\xA9\"", "\xC3\xA9"},
      {R"("\x80")", std::nullopt},
      {R"("\xg0")", std::nullopt},
      {R"("\u{d800}")", std::nullopt},
      {R"("\u{110000}")", std::nullopt},
      {R"("\u{1234567}")", std::nullopt},
      {R"("\u{}")", std::nullopt},
      {R"("\u{_1}")", std::nullopt},
      {R"("\u41")", std::nullopt},
      {R"("\q")", std::nullopt},
      {"\"a\rb\"", std::nullopt},
      {"\"a\\\nb\"", std::nullopt},
      {R"("a"b")", std::nullopt},
      {R"("a\")", std::nullopt},
      {"\"\xFF\"", std::nullopt},
      {"\"\xE2\x80\xAE\"", std::nullopt},
      {"\"\xE2\x81\xA6\"", std::nullopt},
      {R"(b"")", std::nullopt},
      {R"("abc)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_string_literal(c.source), c.denotes) << c.source;
}

TEST(RustLiteral, ReadsByteStringLiteralsAsRustcDoes) {
  const Case cases[] = {
      {R"(b"")", ""},
      {R"(b"\0A'\"\n\xff")", "\0A'\"\n\xff"s},
      {R"(b"\x00\x7F\x80")", "\0\x7f\x80"s},
      {R"(b"\'\\\t\r")", "'\\\t\r"},
      {R"(b"\u{41}")", std::nullopt},
      {"b\"\xC3\xA9\"", std::nullopt},
      {"b\"a\rb\"", std::nullopt},
      {R"(b"\x4")", std::nullopt},
      {R"("abc")", std::nullopt},
      {R"(br"abc")", std::nullopt},
      {R"(b"a"b")", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_byte_string_literal(c.source), c.denotes) << c.source;
  }
}

}  // namespace
}  // namespace trove::testing
