// What every system's read of an inline file shares: the size limit, and a
// read to the end that keeps to it.
#pragma once

#include <cstdint>
#include <string>

#include "src/base/failure.h"
#include "src/base/function_ref.h"

namespace trove {

// The largest file read for an inline literal. Each byte takes up to four
// characters of literal text, and the compiler keeps all source text of a
// crate, macro output included, in one map of at most 4 GiB: with 768 MiB
// even the worst literal (3 GiB) leaves a quarter of it to the rest.
inline constexpr uint64_t kMaxInlineSize = uint64_t{768} << 20;

// "file too large to embed inline (...)".
Error too_large(uint64_t size);

// Reads up to `room` bytes into `chunk`: how many were read, 0 at the end.
using ReadChunk = FunctionRef<Expected<size_t>(char* chunk, size_t room)>;

// The rest of an open file of about `size` bytes, read through `read_chunk`.
// The size is only a hint: the file may grow or shrink while it is read, and
// growing past the limit is refused as being too large is.
Expected<std::string> read_contents(uint64_t size, ReadChunk read_chunk);

}  // namespace trove
