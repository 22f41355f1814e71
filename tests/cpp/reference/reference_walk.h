// The reference walk that the differential tests hold the production walk
// to. It is deliberately plain: a full listing of child paths for each
// directory, a status query of each entry's whole path, realpath of each
// file, and each entry's relative text computed from the root and its path.
// It writes through the same emitter as the production walk, so the two
// differ exactly where the production walk takes its shortcuts.
#pragma once

#include <string>

#include "src/embed/disk.h"

namespace trove::reference {

// The expression of the directory `path`, which is `root` or lies below it.
std::string expand_dir(const Path& root, const Path& path);

}  // namespace trove::reference
