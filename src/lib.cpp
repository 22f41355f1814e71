#include "src/lib.h"

#include "src/embed/expand.h"
#include "src/embed/walk.h"
#include "src/front/argument.h"
#include "src/front/template.h"
#include "src/host/failure.h"

namespace trove {
namespace {

Path resolve_root(const std::string& path_template) {
  Result<Path> root = resolve_path(path_template, get_env);
  if (!root.ok()) fail("called `Result::unwrap()` on an `Err` value: " + root.error().debug());
  return std::move(root.value());
}

}  // namespace

TokenStream trove(const TokenStream& input) { return expand_template(take_path_template(input)); }

TokenStream expand_template(const std::string& path_template) {
  Path root = resolve_root(path_template);
  return expand_dir(root, root);
}

std::string trove_text(const TokenStream& input) {
  return expand_template_text(take_path_template(input));
}

std::string expand_template_text(const std::string& path_template) {
  Path root = resolve_root(path_template);
  return expand_dir_text(root, root);
}

}  // namespace trove
