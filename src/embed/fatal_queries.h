// The two disk queries that the walk cannot go on without, each ending the
// run with its message when it fails: the root's status, and the contents of
// a file embedded inline.
#pragma once

#include <string>

#include "src/embed/disk.h"

namespace trove {

// The identity of the root `path`, links followed; fails the run unless it
// is a directory. The message quotes a root too long for the system only in
// part.
Identity root_directory_identity(const Path& path);

// The contents of `path` (as listed) for an inline literal.
std::string contents_or_fail(const Path& path);

}  // namespace trove
