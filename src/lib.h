// The macro's entry: one call of `trove!` is one run of `trove`, from the
// call's argument tokens to the expression that replaces the call. Every
// failure leaves as a Failure carrying the message for the compiler.
#pragma once

#include <string>

#include "src/host/token.h"

namespace trove {

// Checks the argument (exactly one plain string literal), resolves its
// template and expands the tree it names.
TokenStream trove(const TokenStream& input);

// Everything after the argument check: `path_template` is the text between
// the literal's quotes, exactly as written.
TokenStream expand_template(const std::string& path_template);

class Inputs;

// The rendering of trove(input), written as text by the faster walk; this is
// what the macro and trove-expand use. When `inputs` is given, what the
// expansion read is added to it (on failure it may hold part of that).
std::string trove_text(const TokenStream& input, Inputs* inputs = nullptr);

// The rendering of expand_template(path_template), written as text likewise.
std::string expand_template_text(const std::string& path_template, Inputs* inputs = nullptr);

}  // namespace trove
