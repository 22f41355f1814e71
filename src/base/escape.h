// Escapes for the literals the macro writes and for the quoted form of texts
// in error records. Both share one character rule, so a text reads the same in
// a generated string literal and in a failure message.
#pragma once

#include <string>
#include <string_view>

namespace trove {

// Appends `text` (valid UTF-8) with `"` `\` NUL tab LF CR escaped, and every
// character that extends a grapheme or is not printable as `\u{hex}`.
void append_escaped_text(std::string& out, std::string_view text);

// Appends `bytes` in byte-string form: printable ASCII as itself, `"` and `\`
// escaped, NUL tab LF CR as `\0 \t \n \r`, everything else as `\xhh`.
void append_escaped_bytes(std::string& out, std::string_view bytes);

// Whether every byte of `text` stands for itself in a literal: printable
// ASCII other than `"` and `\`. Such a text is valid UTF-8 and its own
// escape, which lets the walk write most names as they are.
bool stands_for_itself(std::string_view text);

// A text in two parts: `escaped`, already escaped as above, then `raw`,
// still to be escaped. Escaping goes character by character, so a part that
// many texts share (a directory's path) can be escaped once for all of them.
struct PartlyEscaped {
  std::string_view escaped;
  std::string_view raw;
};

// Appends `text` between double quotes, its raw part escaped: a string
// literal, or the quoted form of a text in a message. Returns the offset in
// `out` at which the raw part's escape begins. Inline: the walk calls it
// twice for every file.
inline size_t append_quoted(std::string& out, PartlyEscaped text) {
  out += '"';
  out += text.escaped;
  const size_t raw_start = out.size();
  append_escaped_text(out, text.raw);
  out += '"';
  return raw_start;
}

// `text` (valid UTF-8) escaped as above, for PartlyEscaped::escaped.
std::string escaped(std::string_view text);

// `text` between double quotes, escaped as above.
std::string quote_text(std::string_view text);

}  // namespace trove
