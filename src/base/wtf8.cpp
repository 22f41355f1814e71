// Conversions between UTF-16 units and WTF-8 bytes.
#include "src/base/wtf8.h"

#include "src/base/utf8.h"

namespace trove {
namespace {

bool is_lead_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_trail_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The surrogate that the three bytes at the front of `bytes` encode, or 0.
char32_t surrogate_at(std::string_view bytes) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 3 || b(0) != 0xED || b(1) < 0xA0 || b(1) > 0xBF || b(2) < 0x80 ||
      b(2) > 0xBF) {
    return 0;
  }
  return 0xD000 | (char32_t{b(1)} & 0x3F) << 6 | (char32_t{b(2)} & 0x3F);
}

}  // namespace

std::string wtf8_from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    if (is_lead_surrogate(unit) && i + 1 < units.size() && is_trail_surrogate(units[i + 1])) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00);
      ++i;
    }
    append_utf8(out, unit);
  }
  return out;
}

std::optional<std::u16string> utf16_from_wtf8(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  bool after_lead_surrogate = false;
  while (!bytes.empty()) {
    size_t length = valid_sequence_length(bytes);
    char32_t c;
    if (length != 0) {
      c = decode_code_point(bytes.substr(0, length));
    } else if ((c = surrogate_at(bytes)) != 0) {
      // A pair written as two surrogates is not the WTF-8 of anything.
      if (after_lead_surrogate && is_trail_surrogate(c)) return std::nullopt;
      length = 3;
    } else {
      return std::nullopt;
    }
    after_lead_surrogate = length == 3 && is_lead_surrogate(c);
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
    bytes.remove_prefix(length);
  }
  return units;
}

size_t utf16_length(std::string_view bytes) {
  size_t units = 0;
  for (char byte : bytes) {
    auto b = static_cast<unsigned char>(byte);
    if (b < 0x80 || b >= 0xC0) ++units;  // each sequence's first byte
    if (b >= 0xF0) ++units;              // four bytes make a surrogate pair
  }
  return units;
}

}  // namespace trove
