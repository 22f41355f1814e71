// How the output strings grow. The expression for a large tree is built by
// many small appends to one string, so growth must be geometric; and each
// growth copies all that is written so far, while capacity not yet written
// to is only address space, so it grows fourfold rather than twofold.
#pragma once

#include <algorithm>
#include <string>

namespace trove {

// Makes room for `extra` more bytes at the end of `out`.
inline void reserve_more(std::string& out, size_t extra) {
  if (out.capacity() - out.size() >= extra) return;
  out.reserve(std::max(out.size() + extra, 4 * out.capacity()));
}

}  // namespace trove
