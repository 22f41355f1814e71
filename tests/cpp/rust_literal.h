// An independent reader of Rust string and byte-string literals, written
// from the language's rules rather than from our renderer: it gives what the
// compiler reads a literal's source form as, or nothing where the compiler
// refuses it. The fuzz targets and the hostile-tree tests check the macro's
// output against it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trove::testing {

// The text that `source` (a plain string literal, quotes included) denotes.
// Refuses what rustc refuses (a bare CR, `\x` above 7f, a surrogate or
// out-of-range `\u{...}`, an unknown escape, a stray `"`), and also a line
// continuation, which the macro never writes.
std::optional<std::string> decode_string_literal(std::string_view source);

// The bytes that `source` (a plain byte-string literal, `b"..."`) denotes.
// Refuses what rustc refuses, non-ASCII characters and `\u{...}` among it.
std::optional<std::string> decode_byte_string_literal(std::string_view source);

// The source form of the first literal (`"..."` or `b"..."`) at or after
// `at` in `text`, a line of generated tokens; `at` moves past it.
std::string_view take_literal(std::string_view text, size_t& at);

}  // namespace trove::testing
