// Links back to an ancestor end the run with the ancestor's path.
#include "src/embed/cycle_check.h"

#include <algorithm>

#include "src/base/failure.h"

namespace trove {

void refuse_cycle(const Path& child, const Identity& identity, const Ancestors& ancestors) {
  auto same = [&](const Ancestor& a) { return a.identity == identity; };
  auto found = std::find_if(ancestors.begin(), ancestors.end(), same);
  if (found == ancestors.end()) return;
  fail("\"" + display(child) + "\" leads back to \"" + display(*found->path) +
       "\", a directory that contains it");
}

}  // namespace trove
