// Reading an inline file to its end within the size limit.
#include "src/embed/inline_contents.h"

#include <new>
#include <stdexcept>

namespace trove {

Error too_large(uint64_t size) {
  return Error::refusal("file too large to embed inline (" + std::to_string(size) +
                        " bytes, the limit is " + std::to_string(kMaxInlineSize) + ")");
}

Expected<std::string> read_contents(uint64_t size, ReadChunk read_chunk) {
  std::string contents;
  try {
    // A size of 0 only skips the reservation; the loop still reads until a chunk comes back empty.
    if (size > 0) contents.reserve(static_cast<size_t>(size) + 1);
    char chunk[1 << 16];
    for (;;) {
      Expected<size_t> got = read_chunk(chunk, sizeof chunk);
      if (!got.ok()) return got.error();
      if (got.value() == 0) return contents;
      // Tested before appending, so `contents` never passes the limit: exactly 768 MiB is
      // accepted, and one byte more is refused with the count read so far.
      if (contents.size() + got.value() > kMaxInlineSize) {
        return too_large(contents.size() + got.value());
      }
      contents.append(chunk, got.value());
    }
  } catch (const std::bad_alloc&) {
    // A failed allocation in the reservation or an append becomes an error value like a failed
    // read.
    return Error::out_of_memory();
  } catch (const std::length_error&) {
    return Error::out_of_memory();
  }
}

}  // namespace trove
