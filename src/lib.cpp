#include "src/lib.h"

#include "src/embed/expand.h"
#include "src/front/argument.h"
#include "src/front/template.h"
#include "src/host/failure.h"

namespace trove {

TokenStream trove(const TokenStream& input) { return expand_template(take_path_template(input)); }

TokenStream expand_template(const std::string& path_template) {
  Result<Path> root = resolve_path(path_template, get_env);
  if (!root.ok()) fail("called `Result::unwrap()` on an `Err` value: " + root.error().debug());
  return expand_dir(root.value(), root.value());
}

}  // namespace trove
