// The failures a walk can meet, worded once for every walk that writes the
// expression. Each ends the run.
#pragma once

#include "src/base/failure.h"
#include "src/embed/disk.h"

namespace trove {

// The listing of the directory `path` failed.
[[noreturn]] void fail_unlisted(const Path& path, const Error& error);

// `child` is not a directory or a regular file, or its status cannot be had.
[[noreturn]] void fail_not_file_or_directory(const Path& child);

// The file `path` (as listed) cannot be made absolute.
[[noreturn]] void fail_unresolved(const Path& path, const Error& error);

// The contents of `path` (as listed) cannot be read for an inline literal.
[[noreturn]] void fail_unreadable(const Path& path, const Error& error);

}  // namespace trove
