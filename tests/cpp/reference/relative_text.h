// Relative path text computed from the root and an entry's whole path, as
// the reference walk computes it for every entry: what the entry's path is
// called inside the generated tree. Purely lexical; the disk is never asked.
#pragma once

#include <string>

#include "src/embed/disk.h"

namespace trove::reference {

// The text of `path` below `root`: the empty text for the root itself, else
// the names below it joined by "/", lossily decoded, each backslash turned
// into "/". Fails the run when `path` is not inside `root`, compared
// component by component.
std::string relative_text(const Path& root, const Path& path);

}  // namespace trove::reference
