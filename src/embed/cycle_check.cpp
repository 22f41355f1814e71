// Links back to an ancestor end the run with the ancestor's path.
#include "src/embed/cycle_check.h"

#include "src/base/failure.h"

namespace trove {

void refuse_cycle(const Path& child, const Identity& identity, const Ancestors& ancestors) {
  for (const Ancestor& ancestor : ancestors) {
    if (ancestor.identity == identity) {
      fail("\"" + display(child) + "\" leads back to \"" + display(*ancestor.path) +
           "\", a directory that contains it");
    }
  }
}

}  // namespace trove
