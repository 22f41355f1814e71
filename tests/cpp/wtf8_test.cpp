// Windows' names as bytes: UTF-16 units to WTF-8 and back, exactly, and
// only WTF-8 read back.
#include "src/base/wtf8.h"

#include <gtest/gtest.h>

#include "src/base/utf8.h"

namespace trove {
namespace {

TEST(Wtf8, UnitsBecomeTheirUtf8AndUnpairedSurrogatesTheirThreeBytes) {
  struct Case {
    std::u16string units;
    std::string bytes;
    bool text;  // valid UTF-8, so the name is text
  };
  const Case cases[] = {
      {u"", "", true},
      {u"caf\u00e9.txt", "caf\xc3\xa9.txt", true},
      {u"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac", true},
      {u"\U0001F600", "\xf0\x9f\x98\x80", true},             // a pair is one code point
      {u"x\xD800y", "x\xed\xa0\x80y", false},                // a lead alone
      {u"\xDFFF", "\xed\xbf\xbf", false},                    // a trail alone
      {u"\xDC00\xD800", "\xed\xb0\x80\xed\xa0\x80", false},  // in the wrong order
      {u"\xD800\xD800\xDC00", "\xed\xa0\x80\xf0\x90\x80\x80", false},
      {u"\uFFFF", "\xef\xbf\xbf", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wtf8_from_utf16(c.units), c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(utf16_from_wtf8(c.bytes), c.units) << c.bytes;
    EXPECT_EQ(utf16_length(c.bytes), c.units.size()) << c.bytes;
  }
  // An unpaired surrogate's relative text is lossy, as any non-UTF-8 name's.
  EXPECT_EQ(lossy_utf8("x\xed\xa0\x80y"), "x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdy");
}

TEST(Wtf8, RefusesWhatNoUnitsConvertTo) {
  for (const std::string bytes : {"\xff", "a\x80", "\xc3", "\xed\xa0", "\xc0\xaf",
                                  // a pair written as two surrogates
                                  "\xed\xa0\x80\xed\xb0\x80"}) {
    EXPECT_EQ(utf16_from_wtf8(bytes), std::nullopt) << bytes;
  }
}

}  // namespace
}  // namespace trove
