// The run of one macro call: argument check, template, walk; or, for a
// tree read at run time, the first two alone.
#include "src/expand.h"

#include <utility>

#include "src/base/escape.h"
#include "src/base/failure.h"
#include "src/base/inputs.h"
#include "src/embed/walk.h"
#include "src/front/argument.h"
#include "src/front/pattern_argument.h"
#include "src/front/template.h"

namespace trove {

namespace {

// The root that `path_template` names; fails the run as the macro does.
std::string root_of(std::string_view path_template, Inputs* inputs) {
  auto lookup = [inputs](std::string_view name) {
    // Every variable named, set or not: setting it later changes the root.
    if (inputs) inputs->add_variable(name);
    return get_env(name);
  };
  Expected<std::string> root = resolve_path(path_template, lookup);
  if (!root.ok()) fail("called `Result::unwrap()` on an `Err` value: " + root.error().debug());
  return std::move(root.value());
}

// `& [ "a" , "b" ]`: the patterns as a slice of string literals.
void append_pattern_slice(std::string& out, const std::vector<std::string>& patterns) {
  out += "& [";
  for (size_t i = 0; i < patterns.size(); ++i) {
    out += i == 0 ? " " : " , ";
    append_quoted(out, {"", patterns[i]});
  }
  out += patterns.empty() ? "]" : " ]";
}

}  // namespace

std::string expand(const Argument& argument, Inputs* inputs) {
  return expand_template(take_path_template(argument), inputs);
}

std::string expand_with_patterns(const NestedArgument& argument, Inputs* inputs) {
  PatternArgument checked = take_pattern_argument(argument);
  return expand_template(checked.path_template, inputs, checked.patterns);
}

std::string resolve_root(const Argument& argument, Inputs* inputs) {
  return root_of(take_path_template(argument), inputs);
}

std::string resolve_root_with_patterns(const NestedArgument& argument, Inputs* inputs) {
  PatternArgument checked = take_pattern_argument(argument);
  std::string out = "( ";
  append_pattern_slice(out, checked.patterns.exclude);
  out += " , ";
  append_pattern_slice(out, checked.patterns.include);
  out += " )\n";
  return out += root_of(checked.path_template, inputs);
}

std::string expand_template(std::string_view path_template, Inputs* inputs,
                            const Patterns& patterns) {
  return expand_dir(root_of(path_template, inputs), inputs, patterns);
}

}  // namespace trove
