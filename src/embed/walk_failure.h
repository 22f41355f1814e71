// The failures a walk can meet below the root, worded once for both walks:
// the model-building one in expand.cpp and the text-writing one in walk.cpp.
// Each ends the run.
#pragma once

#include <sys/types.h>

#include <vector>

#include "src/embed/disk.h"
#include "src/error.h"

namespace trove {

// A directory on the current walk path. A child that is one of them is a
// link back to an ancestor, which would otherwise be walked again and again
// until the system refuses the grown path.
struct Ancestor {
  dev_t device;
  ino_t inode;
  const Path* path;
};

using Ancestors = std::vector<Ancestor>;

// Fails the run when the directory `child` (device, inode) is on the walk path.
void refuse_cycle(const Path& child, dev_t device, ino_t inode, const Ancestors& ancestors);

// The listing of the directory `path` failed.
[[noreturn]] void fail_unlisted(const Path& path, const BoxedError& error);

// `child` is not a directory or a regular file, or its status cannot be had.
[[noreturn]] void fail_neither(const Path& child);

// The file `path` (as listed) cannot be made absolute.
[[noreturn]] void fail_unresolved(const Path& path, const BoxedError& error);

}  // namespace trove
