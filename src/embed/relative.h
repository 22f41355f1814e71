// Relative path text: what an entry's path is called inside the generated
// tree. Purely lexical; the file system is never asked.
#pragma once

#include <string>

#include "src/embed/disk.h"

namespace trove {

// The text of `path` below `root`: the empty text for the root itself, else
// the names below it joined by "/", lossily decoded, each backslash turned
// into "/". Fails the run when `path` is not inside `root`, compared
// component by component.
std::string normalize_path(const Path& root, const Path& path);

}  // namespace trove
