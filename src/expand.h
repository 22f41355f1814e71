// The macro's entry: one call of `trove!` is one run of `expand`, from the
// call's argument to the text of the expression that replaces the call.
// Every failure leaves as a Failure carrying the message for the compiler.
#pragma once

#include <string>
#include <string_view>

#include "src/base/argument_tree.h"
#include "src/base/glob.h"

namespace trove {

class Inputs;

// Checks the argument (exactly one plain string literal), resolves its
// template and writes the expression of the tree it names. When `inputs` is
// given, what the expansion read is added to it (on failure it may hold part
// of that); the expression is the same either way.
std::string expand(const Argument& argument, Inputs* inputs = nullptr);

// The same for the form that takes patterns: its argument check
// (front/pattern_argument.h), then the walk that the patterns filter.
std::string expand_with_patterns(const NestedArgument& argument, Inputs* inputs = nullptr);

// The argument check and the template alone: the root path exactly as
// `expand` would walk it, for a tree read at run time instead. When `inputs`
// is given, the variables the template named are added to it.
std::string resolve_root(const Argument& argument, Inputs* inputs = nullptr);

// The same for the form that takes patterns: the patterns, as the Rust
// expression `( & [ "exclude", ... ] , & [ "include", ... ] )` of string
// literals that denote them, then a line feed, then the root path.
std::string resolve_root_with_patterns(const NestedArgument& argument, Inputs* inputs = nullptr);

// Everything after the argument check: `path_template` is the text between
// the literal's quotes, exactly as written; `patterns` are well formed.
std::string expand_template(std::string_view path_template, Inputs* inputs = nullptr,
                            const Patterns& patterns = {});

}  // namespace trove
