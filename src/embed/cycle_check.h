// The check for links back to an ancestor. A child that is one of the
// directories on the current walk path would otherwise be walked again and
// again until the system refuses the grown path.
#pragma once

#include <vector>

#include "src/embed/disk.h"

namespace trove {

// A directory on the current walk path.
struct Ancestor {
  Identity identity;
  const Path* path;
};

using Ancestors = std::vector<Ancestor>;

// Fails the run when the directory `child`, of `identity`, is on the walk
// path.
void refuse_cycle(const Path& child, const Identity& identity, const Ancestors& ancestors);

}  // namespace trove
