#include "src/front/argument.h"

#include "src/host/failure.h"

namespace trove {

std::string take_path_template(const TokenStream& input) {
  if (input.size() != 1) fail(kArgumentMessage);
  const auto* literal = std::get_if<Literal>(&input.front().node);
  if (literal == nullptr) fail(kArgumentMessage);
  return unwrap_string_literal(*literal);
}

std::string unwrap_string_literal(const Literal& literal) {
  std::string text = literal.text;
  if (text.empty() || text.front() != '"') fail(kArgumentMessage);
  if (text.back() != '"') fail(kArgumentMessage);
  text.erase(0, 1);
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace trove
