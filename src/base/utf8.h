// UTF-8 checks and the lossy conversion used wherever file-system bytes
// become text: a path's display form and an entry's relative path text.
#pragma once

#include <string>
#include <string_view>

namespace trove {

// U+FFFD REPLACEMENT CHARACTER, which stands for each ill-formed sequence.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool is_valid_utf8(std::string_view bytes);

// Appends `bytes` as text, replacing each maximal ill-formed subsequence with
// one U+FFFD (the Unicode Standard's substitution of maximal subparts).
void append_lossy_utf8(std::string& out, std::string_view bytes);

// `bytes` as text, lossily as above.
std::string lossy_utf8(std::string_view bytes);

// Length of the well-formed sequence at the front of `bytes`, or 0 when it
// does not begin with one. `bytes` must not be empty.
size_t valid_sequence_length(std::string_view bytes);

// The code point of `sequence`, one whole well-formed sequence.
char32_t decode_code_point(std::string_view sequence);

// Appends the UTF-8 (or, for a surrogate, WTF-8) encoding of `c`.
void append_utf8(std::string& out, char32_t c);

}  // namespace trove
