// The run of one macro call: argument check, template, walk.
#include "src/expand.h"

#include "src/base/failure.h"
#include "src/embed/walk.h"
#include "src/front/argument.h"
#include "src/front/template.h"

namespace trove {

std::string expand(const Argument& argument) {
  return expand_template(take_path_template(argument));
}

std::string expand_template(std::string_view path_template) {
  Expected<std::string> root = resolve_path(path_template, get_env);
  if (!root.ok()) fail("called `Result::unwrap()` on an `Err` value: " + root.error().debug());
  return expand_dir(root.value());
}

}  // namespace trove
