// Taking the path template out of the call's argument.
#include "src/front/argument.h"

#include "src/base/failure.h"

namespace trove {

// Accepts only one literal that begins and ends with a double quote, so raw, byte and suffixed
// strings are refused, and returns what lies between the quotes.
std::string take_path_template(const Argument& argument) {
  if (argument.size() != 1 || argument.front().kind != TreeKind::Literal) fail(kArgumentMessage);
  return unwrap_string_literal(argument.front().text);
}

std::string unwrap_string_literal(const std::string& literal) {
  if (literal.empty() || literal.front() != '"') fail(kArgumentMessage);
  if (literal.back() != '"') fail(kArgumentMessage);
  std::string text = literal.substr(1);
  // A lone `"` passes both tests above and leaves nothing to pop.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace trove
