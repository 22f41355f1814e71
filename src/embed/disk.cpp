// What every system's disk shares: child paths and their display form.
#include "src/embed/disk.h"

#include "src/base/utf8.h"

namespace trove {

Path child_path(const Path& directory, std::string_view name) {
  Path child;
  child.reserve(directory.size() + 1 + name.size());
  child = directory;
  if (child.empty() || child.back() != '/') child += '/';
  child.append(name);
  return child;
}

std::string display(const Path& path) { return lossy_utf8(path); }

}  // namespace trove
