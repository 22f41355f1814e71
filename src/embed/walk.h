// The walk: a directory tree on disk written straight into the text of the
// one expression that replaces the macro call. It is depth-first in each
// directory's sorted order, so the first failure met in that order is the
// one reported. Each directory is listed by its listed path, and its
// listing is closed before the walk goes deeper; a file's absolute path is
// derived from its directory's where the disk says that is exact (on POSIX
// systems), rather than resolved for each file.
#pragma once

#include <string>

#include "src/base/glob.h"
#include "src/embed/disk.h"

namespace trove {

class Inputs;

// The expression of the directory tree at `root`; fails the run with the
// first failure in walk order. When `inputs` is given, the directories listed
// and the files copied inline are added to it; the expression is the same
// either way. `patterns` leave entries out (entry_filter.h): what remains
// keeps its order and its text, and with no patterns the expression is that
// of the whole tree. With include patterns, a directory left holding no
// entry is left out too, the root aside; with exclude patterns alone,
// directories stay, empty or not.
std::string expand_dir(const Path& root, Inputs* inputs = nullptr, const Patterns& patterns = {});

}  // namespace trove
