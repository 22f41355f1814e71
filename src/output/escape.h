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

// `text` between double quotes, escaped as above.
std::string quote_text(std::string_view text);

}  // namespace trove
