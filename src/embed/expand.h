// Tree expansion: a directory on disk becomes the one expression that
// replaces the macro call. The walk is depth-first in each directory's sorted
// order, so the first failure met in that order is the one reported.
#pragma once

#include "src/embed/disk.h"
#include "src/host/token.h"

namespace trove {

// The directory expression of `path`, which is `root` or lies below it.
TokenStream expand_dir(const Path& root, const Path& path);

// The file expression of `path`, a regular file (or a link to one) below
// `root`.
TokenStream expand_file(const Path& root, const Path& path);

}  // namespace trove
