// Escapes of text and byte-string literals, and the Unicode table that decides
// which characters of a text take the `\u{...}` form.
#include "src/base/escape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/unicode_table.h"
#include "src/base/utf8.h"
#include "tests/cpp/skip.h"
#include "tests/cpp/utf8_encode.h"

namespace trove {
namespace {

// Encodes a single code point, so the tables below can name invisible characters by number.
// Callers pass no surrogate, which has no UTF-8 form.
std::string utf8(char32_t c) {
  std::string out;
  testing::append_utf8(out, c);
  return out;
}

std::string escaped_text(std::string_view text) {
  std::string out;
  append_escaped_text(out, text);
  return out;
}

std::string escaped_bytes(std::string_view bytes) {
  std::string out;
  append_escaped_bytes(out, bytes);
  return out;
}

// `input` is a std::string, not a C string, so a case can hold NUL bytes when it is built with an
// explicit length.
struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(EscapeText, WritesEachCharacterAsTheLiteralRuleSays) {
  const Case cases[] = {
      {"quotes and backslash", R"(a"b'c\d)", R"(a\"b'c\\d)"},
      {"NUL before a digit", std::string(1, '\0') + "1", R"(\01)"},
      {"tab, line feed, carriage return", "\t\n\r", R"(\t\n\r)"},
      {"escape control", "\x1b", R"(\u{1b})"},
      {"lowest control", "\x01", R"(\u{1})"},
      {"unit separator", "\x1f", R"(\u{1f})"},
      {"delete", "\x7f", R"(\u{7f})"},
      {"C1 controls", utf8(0x80) + utf8(0x9F), R"(\u{80}\u{9f})"},
      {"no-break space", utf8(0xA0), R"(\u{a0})"},
      {"soft hyphen (Cf)", utf8(0xAD), R"(\u{ad})"},
      {"combining acute after a letter", "e" + utf8(0x301), R"(e\u{301})"},
      {"spacing mark that extends a grapheme", utf8(0x9BE), R"(\u{9be})"},
      {"variation selectors", utf8(0xFE0F) + utf8(0xE0100), R"(\u{fe0f}\u{e0100})"},
      {"line and paragraph separators", utf8(0x2028) + utf8(0x2029), R"(\u{2028}\u{2029})"},
      {"zero width space, joiner, byte order mark", utf8(0x200B) + utf8(0x200D) + utf8(0xFEFF),
       R"(\u{200b}\u{200d}\u{feff})"},
      {"language tag (Cf, plane 14)", utf8(0xE0001), R"(\u{e0001})"},
      {"other space separators", utf8(0x1680) + utf8(0x2000) + utf8(0x3000),
       R"(\u{1680}\u{2000}\u{3000})"},
      {"private use in three planes", utf8(0xE000) + utf8(0xF0000) + utf8(0x10FFFD),
       R"(\u{e000}\u{f0000}\u{10fffd})"},
      {"unassigned next to assigned", utf8(0x377) + utf8(0x378), utf8(0x377) + R"(\u{378})"},
      {"noncharacters", utf8(0xFDD0) + utf8(0xFFFF) + utf8(0x10FFFF),
       R"(\u{fdd0}\u{ffff}\u{10ffff})"},
      {"CJK range just past its end", utf8(0x323AF) + utf8(0x323B0),
       utf8(0x323AF) + R"(\u{323b0})"},
      {"space, apostrophe and printable ASCII", " '~!", " '~!"},
      {"accented letters and other scripts", "é Ωж 日本 한국 ẞ", "é Ωж 日本 한국 ẞ"},
      {"replacement character", utf8(0xFFFD), utf8(0xFFFD)},
      {"emoji and skin tone modifier", utf8(0x1F600) + utf8(0x1F3FB),
       utf8(0x1F600) + utf8(0x1F3FB)},
      {"printable plane-1 characters", utf8(0x10000) + utf8(0x1D11E),
       utf8(0x10000) + utf8(0x1D11E)},
      {"ends of assigned First/Last ranges",
       utf8(0x4E00) + utf8(0x9FFF) + utf8(0xAC00) + utf8(0xD7A3) + utf8(0x20000),
       utf8(0x4E00) + utf8(0x9FFF) + utf8(0xAC00) + utf8(0xD7A3) + utf8(0x20000)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped_text(c.input), c.expected) << c.what;
  }
}

// Text already in `out` has to stay. The second call starts with a combining mark, which is
// escaped even though the letter before it came from an earlier call.
TEST(EscapeText, AppendsAfterWhatIsAlreadyThere) {
  std::string out = "x";
  append_escaped_text(out, "a\nb");
  append_escaped_text(out, utf8(0x301));
  EXPECT_EQ(out, R"(xa\nb\u{301})");
}

// The quotes at both ends are added around the escaped text. In the second case the backslash
// becomes two and the quote gains one, so three backslashes stand before the inner quote, and the
// dollar sign is untouched.
TEST(EscapeText, QuotesBetweenDoubleQuotes) {
  EXPECT_EQ(quote_text(R"(a"b'c\d)"), R"("a\"b'c\\d")");
  EXPECT_EQ(quote_text(R"($1\")"), R"("$1\\\"")");
  EXPECT_EQ(quote_text(""), "\"\"");
}

// The inputs are sequences cut after two of three bytes, three of four and one of two, then a
// continuation byte with no lead.
TEST(EscapeText, StaysInBoundsAndValidOnTruncatedSequences) {
  // Not expected from callers, but a cut-off sequence must neither be read
  // past nor copied into the output as invalid text.
  for (std::string_view bad : {"\xE2\x82", "a\xF0\x9F\x98", "\xC3", "\x80z"}) {
    std::string out = escaped_text(bad);
    EXPECT_TRUE(is_valid_utf8(out)) << out;
    // EF BF BD is U+FFFD, the replacement character. The check asks for at least one and leaves
    // open how many stand in for the broken bytes.
    EXPECT_NE(out.find("\xEF\xBF\xBD"), std::string::npos) << out;
  }
}

// Every scalar value, alone, is written either as itself or in the form the
// table asks for: exercises decoding of every sequence length.
TEST(EscapeText, EveryCharacterIsItselfOrItsEscape) {
  std::string out;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values, so no valid UTF-8 text can hold them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x80 && (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\\')) {
      continue;
    }
    out.clear();
    std::string text = utf8(c);
    append_escaped_text(out, text);
    char expected[16];
    std::snprintf(expected, sizeof expected, R"(\u{%x})", static_cast<unsigned>(c));
    // The expectation asks the table itself, so this loop tests decoding and spelling. Whether the
    // table's entries are right is left to the UnicodeTable tests.
    std::string want = needs_unicode_escape(c) ? std::string(expected) : text;
    // Stops at the first mismatch, as one decoding error could otherwise report a failure for a
    // great many characters.
    if (out != want) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " gave " << out;
      return;
    }
  }
}

// Mostly pairs on either side of a change, such as U+02FF and U+0300. Surrogates and 0x110000, the
// first value past Unicode, must also answer true.
TEST(UnicodeTable, SpotChecks) {
  struct Point {
    char32_t code_point;
    bool escaped;
  };
  const Point points[] = {
      {0x00, true},     {0x1F, true},     {0x20, false},    {0x7E, false},   {0x7F, true},
      {0x9F, true},     {0xA0, true},     {0xA1, false},    {0x2FF, false},  {0x300, true},
      {0x36F, true},    {0x370, false},   {0x1F3FB, false}, {0xD800, true},  {0xDFFF, true},
      {0xE000, true},   {0xF8FF, true},   {0xF900, false},  {0xFFFD, false}, {0xFFFE, true},
      {0x1FFFE, true},  {0x2A6DF, false}, {0x2A6E0, true},  {0xE0000, true}, {0x10FFFF, true},
      {0x110000, true},
  };
  for (const Point& p : points) {
    EXPECT_EQ(needs_unicode_escape(p.code_point), p.escaped)
        << "U+" << std::hex << static_cast<unsigned>(p.code_point);
  }
}

// Reads the Unicode data files the table was generated from, independently of
// the generator, into one flag per code point. Empty when they are absent or
// of another Unicode version than the committed table.
std::vector<bool> escapes_from_installed_data() {
  std::ifstream properties("/usr/share/unicode/DerivedCoreProperties.txt");
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  std::string line;
  // Reading the first line both checks the version and moves past the header.
  if (!properties || !data || !std::getline(properties, line) ||
      line != "# DerivedCoreProperties-15.0.0.txt") {
    return {};
  }
  // Starts with every flag set, because UnicodeData.txt leaves out unassigned code points and
  // those must be escaped. Only listed ones can be cleared.
  std::vector<bool> escaped(0x110000, true);
  // The spaces around each category let the search below match whole names only.
  const std::string unprintable = " Cc Cf Cs Co Zl Zp Zs ";
  unsigned long range_first = 0;
  while (std::getline(data, line)) {
    std::istringstream fields(line);
    std::string code;
    std::string name;
    std::string category;
    std::getline(fields, code, ';');
    std::getline(fields, name, ';');
    std::getline(fields, category, ';');
    unsigned long cp = std::stoul(code, nullptr, 16);
    // Large blocks are given as two lines, First and Last. The First line only stores its start;
    // the Last line then fills the whole range, so U+4E00 and U+9FFF set all between them. On an
    // ordinary line `from` equals `cp` and one flag is set.
    bool first_of_range = name.find(", First>") != std::string::npos;
    if (first_of_range) range_first = cp;
    if (first_of_range) continue;
    unsigned long from = name.find(", Last>") != std::string::npos ? range_first : cp;
    bool flag = unprintable.find(" " + category + " ") != std::string::npos;
    for (unsigned long c = from; c <= cp; ++c) escaped[c] = flag;
  }
  // Space has category Zs, so the loop above flagged it, but it is written as itself.
  escaped[0x20] = false;
  // This pass only sets flags and has to run after the first, which would overwrite them. U+0301
  // is of category Mn, cleared above and set again here as a grapheme extender.
  while (std::getline(properties, line)) {
    // The npos test must come before compare, which throws when its start lies past the end of the
    // line.
    size_t semicolon = line.find(';');
    if (line.empty() || line[0] == '#' || semicolon == std::string::npos ||
        line.compare(semicolon, 18, "; Grapheme_Extend ") != 0) {
      continue;
    }
    // A ".." after the semicolon belongs to the trailing comment, so only one before it marks a
    // range. For a single code point stoul stops at the first character that is not a hex digit.
    size_t dots = line.find("..");
    unsigned long first = std::stoul(line.substr(0, dots), nullptr, 16);
    unsigned long last = dots < semicolon ? std::stoul(line.substr(dots + 2), nullptr, 16) : first;
    // Starting no lower than U+0300 keeps this pass from flagging anything below it.
    for (unsigned long c = std::max(first, 0x300UL); c <= last; ++c) escaped[c] = true;
  }
  return escaped;
}

TEST(UnicodeTable, AgreesWithInstalledUnicodeDataOnEveryCodePoint) {
  std::vector<bool> expected = escapes_from_installed_data();
  // Has to precede the loop, which indexes `expected` by code point.
  if (expected.empty())
    TROVE_SKIP("the Unicode 15.0.0 data files are not installed (Debian's unicode-data)");
  // Reports at most ten mismatches.
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    if (needs_unicode_escape(c) != expected[c]) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
    }
  }
}

TEST(EscapeBytes, WritesEachByteAsTheLiteralRuleSays) {
  // The first input needs its length of 6, since as a C string it would end at its leading NUL.
  // Unlike in text, é is written as its two bytes, \xc3\xa9.
  const Case cases[] = {
      {"the worked example", std::string("\x00\x41\x27\x22\x0A\xFF", 6), R"(\0A'\"\n\xff)"},
      {"NUL before a digit", std::string(1, '\0') + "1", R"(\01)"},
      {"tab, carriage return, backslash", "\t\r\\", R"(\t\r\\)"},
      {"other controls and high bytes", "\x01\x1f\x7f\x80", R"(\x01\x1f\x7f\x80)"},
      {"printable ASCII ends", " ~", " ~"},
      {"UTF-8 is not kept as text", utf8(0xE9), R"(\xc3\xa9)"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped_bytes(c.input), c.expected) << c.what;
  }
}

TEST(EscapeBytes, EveryByteMatchesAPlainOracle) {
  std::string all;
  std::string expected = "prefix";
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    // Named escapes are tried first because the quote and the backslash also lie in the printable
    // range 0x20 to 0x7E and would otherwise be expected unescaped.
    const char* named = b == 0      ? R"(\0)"
                        : b == '\t' ? R"(\t)"
                        : b == '\n' ? R"(\n)"
                        : b == '\r' ? R"(\r)"
                        : b == '"'  ? R"(\")"
                        : b == '\\' ? R"(\\)"
                                    : nullptr;
    char hex[8];
    std::snprintf(hex, sizeof hex, R"(\x%02x)", b);
    if (named != nullptr) {
      expected += named;
    } else if (b >= 0x20 && b <= 0x7E) {
      expected += static_cast<char>(b);
    } else {
      expected += hex;
    }
  }
  std::string out = "prefix";
  append_escaped_bytes(out, all);
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace trove
