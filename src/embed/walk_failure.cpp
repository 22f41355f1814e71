// The walk's failure messages and the check for links back to an ancestor.
#include "src/embed/walk_failure.h"

#include <algorithm>

#include "src/host/failure.h"

namespace trove {

void refuse_cycle(const Path& child, dev_t device, ino_t inode, const Ancestors& ancestors) {
  auto same = [&](const Ancestor& a) { return a.device == device && a.inode == inode; };
  auto found = std::find_if(ancestors.begin(), ancestors.end(), same);
  if (found == ancestors.end()) return;
  fail("\"" + display(child) + "\" leads back to \"" + display(*found->path) +
       "\", a directory that contains it");
}

void fail_unlisted(const Path& path, const BoxedError& error) {
  fail("Unable to read the entries in \"" + display(path) + "\": " + error.display());
}

void fail_neither(const Path& child) {
  fail("\"" + display(child) + "\" is neither a file nor a directory");
}

void fail_unresolved(const Path& path, const BoxedError& error) {
  fail("failed to resolve \"" + display(path) + "\": " + error.display());
}

}  // namespace trove
