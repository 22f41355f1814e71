/*
 * Chains the argument check, the template's resolution and the directory walk, once for tokens and
 * once for text. The text form also passes the optional Inputs to both the resolution and the
 * walk, while the token form passes none. The argument check has to come first, since its result
 * is the template.
 */
#include "src/lib.h"

#include "src/embed/expand.h"
#include "src/embed/walk.h"
#include "src/front/argument.h"
#include "src/front/template.h"
#include "src/host/failure.h"
#include "src/inputs.h"

namespace trove {
namespace {

// The root the template names; each variable looked up is added to `inputs`
// when it is given.
Path resolve_root(const std::string& path_template, Inputs* inputs = nullptr) {
  Lookup lookup = get_env;
  if (inputs) {
    lookup = [inputs](std::string_view name) {
      // Called before the lookup, so it happens whatever get_env then gives.
      inputs->add_variable(name);
      return get_env(name);
    };
  }
  Result<Path> root = resolve_path(path_template, lookup);
  // fail() throws, so the value below is taken only from a successful result.
  if (!root.ok()) fail("called `Result::unwrap()` on an `Err` value: " + root.error().debug());
  return std::move(root.value());
}

}  // namespace

TokenStream trove(const TokenStream& input) { return expand_template(take_path_template(input)); }

TokenStream expand_template(const std::string& path_template) {
  Path root = resolve_root(path_template);
  return expand_dir(root, root);
}

std::string trove_text(const TokenStream& input, Inputs* inputs) {
  return expand_template_text(take_path_template(input), inputs);
}

std::string expand_template_text(const std::string& path_template, Inputs* inputs) {
  Path root = resolve_root(path_template, inputs);
  return expand_dir_text(root, root, inputs);
}

}  // namespace trove
