// Text and byte-string escapes. Both run over whole inputs (a long path list,
// a large inline file), so unescaped runs are copied in one piece and the
// output grows geometrically rather than once per character.
#include "src/base/escape.h"

#include <array>
#include <cstring>

#include "src/base/buffer.h"
#include "src/base/unicode_table.h"
#include "src/base/utf8.h"

namespace trove {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// The escape of one byte in a byte-string literal; a size of 1 means the byte
// stands for itself.
struct ByteEscape {
  char text[4];
  unsigned char size;
};

constexpr ByteEscape byte_escape(unsigned char byte) {
  auto pair = [](char c) { return ByteEscape{{'\\', c, 0, 0}, 2}; };
  switch (byte) {
    case 0x00:
      return pair('0');
    case '\t':
      return pair('t');
    case '\n':
      return pair('n');
    case '\r':
      return pair('r');
    case '"':
      return pair('"');
    case '\\':
      return pair('\\');
    default:
      break;
  }
  if (byte >= 0x20 && byte <= 0x7E) return ByteEscape{{static_cast<char>(byte), 0, 0, 0}, 1};
  return ByteEscape{{'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]}, 4};
}

constexpr std::array<ByteEscape, 256> make_byte_escapes() {
  std::array<ByteEscape, 256> table{};
  for (size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = byte_escape(static_cast<unsigned char>(byte));
  }
  return table;
}

constexpr std::array<ByteEscape, 256> kByteEscapes = make_byte_escapes();

// Appends `\u{hex}` for `code_point`, lowercase and without leading zeros.
void append_unicode_escape(std::string& out, char32_t code_point) {
  char digits[8];
  size_t count = 0;
  do {
    digits[count++] = kHexDigits[code_point & 0xF];
    code_point >>= 4;
  } while (code_point != 0);
  out.append("\\u{");
  while (count > 0) out.push_back(digits[--count]);
  out.push_back('}');
}

// The escape of an ASCII character in text, or nullptr when it stands for
// itself. Controls without a short form take the `\u{...}` form instead.
const char* short_text_escape(unsigned char c) {
  switch (c) {
    case 0x00:
      return "\\0";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    default:
      return nullptr;
  }
}

constexpr bool is_plain_ascii(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// is_plain_ascii for each byte, looked up: the walk asks it of every name.
constexpr std::array<bool, 256> make_plain_bytes() {
  std::array<bool, 256> table{};
  for (size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = is_plain_ascii(static_cast<unsigned char>(byte));
  }
  return table;
}

constexpr std::array<bool, 256> kPlainBytes = make_plain_bytes();

}  // namespace

bool stands_for_itself(std::string_view text) {
  for (char c : text) {
    if (!kPlainBytes[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

void append_escaped_text(std::string& out, std::string_view text) {
  reserve_more(out, text.size());
  size_t run_start = 0;  // first byte not yet copied to `out`
  size_t i = 0;
  auto flush_run = [&] { out.append(text.data() + run_start, i - run_start); };
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (is_plain_ascii(c)) {
        ++i;
        continue;
      }
      flush_run();
      if (const char* escape = short_text_escape(c)) {
        out.append(escape);
      } else {
        append_unicode_escape(out, c);
      }
      run_start = ++i;
      continue;
    }
    size_t length = valid_sequence_length(text.substr(i));
    if (length == 0) {
      // Never expected of valid text; one replacement character keeps the
      // literal valid and the scan in bounds.
      flush_run();
      out.append(kReplacementCharacter);
      run_start = ++i;
      continue;
    }
    char32_t code_point = decode_code_point(text.substr(i, length));
    if (!needs_unicode_escape(code_point)) {
      i += length;
      continue;
    }
    flush_run();
    append_unicode_escape(out, code_point);
    i += length;
    run_start = i;
  }
  flush_run();
}

void append_escaped_bytes(std::string& out, std::string_view bytes) {
  // One counting pass sizes the output exactly: an inline file can be large.
  size_t total = 0;
  for (char byte : bytes) total += kByteEscapes[static_cast<unsigned char>(byte)].size;
  // Every escape is written as four bytes, of which only its size are kept;
  // the slack covers the last one.
  constexpr size_t kSlack = sizeof(ByteEscape::text) - 1;
  // Room for what follows the literal too (its closing tokens, the rest of
  // the tree), so that a large literal is not copied by the next append.
  const size_t headroom = total / 16 + 4096;
  size_t start = out.size();
  reserve_more(out, total + kSlack + headroom);
  out.resize(start + total + kSlack);
  char* cursor = out.data() + start;
  for (char byte : bytes) {
    const ByteEscape& escape = kByteEscapes[static_cast<unsigned char>(byte)];
    std::memcpy(cursor, escape.text, sizeof escape.text);
    cursor += escape.size;
  }
  out.resize(start + total);
}

std::string escaped(std::string_view text) {
  std::string out;
  append_escaped_text(out, text);
  return out;
}

std::string quote_text(std::string_view text) {
  std::string out;
  append_quoted(out, {"", text});
  return out;
}

}  // namespace trove
