// The failures a walk can meet, worded once for every walk that writes the
// expression. Each ends the run.
#pragma once

#include <sys/types.h>

#include <vector>

#include "src/base/failure.h"
#include "src/embed/disk.h"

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

// The status of the root `path`, links followed; fails the run unless it is a
// directory. The message quotes a root too long for the system only in part.
struct stat root_directory_status(const Path& path);

// The listing of the directory `path` failed.
[[noreturn]] void fail_unlisted(const Path& path, const Error& error);

// `child` is not a directory or a regular file, or its status cannot be had.
[[noreturn]] void fail_not_file_or_directory(const Path& child);

// The file `path` (as listed) cannot be made absolute.
[[noreturn]] void fail_unresolved(const Path& path, const Error& error);

// The contents of `path` (as listed) cannot be read for an inline literal.
std::string contents_or_fail(const Path& path);

}  // namespace trove
