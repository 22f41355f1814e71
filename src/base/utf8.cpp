// UTF-8 validation, decoding and the lossy conversion of bytes to text.
#include "src/base/utf8.h"

namespace trove {
namespace {

// Length of the longest prefix of `bytes` that begins some well-formed
// sequence, and whether that prefix is a whole sequence.
struct Prefix {
  size_t length;
  bool complete;
};

// `bytes` must not be empty, as its first byte is read unchecked. The length is at least 1 even
// for a byte that can begin nothing, so a caller that skips by it moves forward.
Prefix well_formed_prefix(std::string_view bytes) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = b(0);
  if (lead < 0x80) return {1, true};
  size_t need;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  // C0 and C1 are left out because they could only begin two-byte forms of ASCII characters, which
  // are overlong and so ill-formed.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    // A lower second byte would be overlong: E0 9F BF would decode to U+07FF, which fits in two
    // bytes. F0 has the same limit below for code points under U+10000.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  size_t length = 1;
  while (length < need && length < bytes.size()) {
    unsigned char c = b(length);
    unsigned char lo = length == 1 ? low : 0x80;
    unsigned char hi = length == 1 ? high : 0xBF;
    // The byte that does not fit stays uncounted, so the caller reads it afresh: E2 82 41 gives
    // length 2, incomplete, and 41 is still read as `A`.
    if (c < lo || c > hi) break;
    ++length;
  }
  return {length, length == need};
}

}  // namespace

size_t valid_sequence_length(std::string_view bytes) {
  Prefix p = well_formed_prefix(bytes);
  return p.complete ? p.length : 0;
}

char32_t decode_code_point(std::string_view sequence) {
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
  switch (sequence.size()) {
    case 1:
      return b(0);
    case 2:
      // For C3 A9 this is 0x03 << 6 | 0x29, which is 0xE9.
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
      return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // ASCII runs are the common case in paths; skip them without decoding.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = valid_sequence_length(bytes.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_lossy_utf8(std::string& out, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t start = i;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    out.append(bytes.substr(start, i - start));
    if (i == bytes.size()) break;
    Prefix p = well_formed_prefix(bytes.substr(i));
    if (p.complete) {
      out.append(bytes.substr(i, p.length));
    } else {
      out.append(kReplacementCharacter);
    }
    // For an ill-formed piece this skips just the prefix that one U+FFFD replaced, so E2 82 41
    // becomes U+FFFD and `A`.
    i += p.length;
  }
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // Only a first estimate: a stray byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  append_lossy_utf8(out, bytes);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Surrogates are encoded here like any other value, which wtf8_from_utf16 relies on for
    // unpaired ones: 0xD800 becomes ED A0 80, which is_valid_utf8 rejects.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace trove
