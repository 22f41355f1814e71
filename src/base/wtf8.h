// UTF-16 and the bytes the library keeps for Windows' names. A Windows name
// is any sequence of 16-bit units, not necessarily valid UTF-16; kept as
// WTF-8 (UTF-8 that also encodes an unpaired surrogate as its three bytes),
// a valid name is its UTF-8, and one that is not valid is no valid UTF-8, so
// it takes the road a non-UTF-8 name takes on POSIX systems, and converts
// back to exactly its units.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trove {

// The WTF-8 bytes of `units`.
std::string wtf8_from_utf16(std::u16string_view units);

// The units of the WTF-8 `bytes`; nothing when they are not WTF-8 (bytes
// that are not UTF-8 and no surrogate's encoding, or a surrogate pair
// written as two surrogates).
std::optional<std::u16string> utf16_from_wtf8(std::string_view bytes);

// How many UTF-16 units the WTF-8 `bytes` convert to.
size_t utf16_length(std::string_view bytes);

}  // namespace trove
