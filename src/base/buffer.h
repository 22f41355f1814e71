// How the output strings grow. The expression for a large tree is built by
// many small appends to one string, so growth must be geometric; and each
// growth copies all that is written so far, while capacity not yet written
// to is only address space, so it grows fourfold rather than twofold.
#pragma once

#include <string>

namespace trove {

// Makes room for `extra` more bytes at the end of `out`.
inline void reserve_more(std::string& out, size_t extra) {
  if (out.capacity() - out.size() >= extra) return;
  const size_t needed = out.size() + extra;
  out.reserve(needed > 4 * out.capacity() ? needed : 4 * out.capacity());
}

}  // namespace trove
