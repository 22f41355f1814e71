// What the pattern matcher and its check share: reading a pattern's code
// points and its classes. The matcher runs for every entry of a walk that
// has patterns and is compiled optimised; the check runs once per pattern,
// so it lives apart (glob_check.cpp), in the unit compiled cheapest.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "src/base/utf8.h"

namespace trove {
namespace glob_matching {

// The code points of a UTF-8 text, one at a time; copies are cheap and
// independent, as the matcher's backtracking needs.
struct Chars {
  std::string_view rest;

  std::optional<char32_t> next() {
    if (rest.empty()) return std::nullopt;
    auto lead = static_cast<unsigned char>(rest.front());
    if (lead < 0x80) {
      rest.remove_prefix(1);
      return lead;
    }
    size_t length = valid_sequence_length(rest);
    if (length == 0) {  // not reached with valid text; one byte stands for itself
      rest.remove_prefix(1);
      return 0xFFFD;
    }
    char32_t c = decode_code_point(rest.substr(0, length));
    rest.remove_prefix(length);
    return c;
  }
};

// How reading a class ended: with its `]`, or at a fault.
struct ClassRead {
  enum class End { Closed, Unclosed, Reversed } end;
  bool holds = false;
  size_t rest_length = 0;  // for a reversed range: the pattern's length from its start
};

// Reads a class from just past its `[` through its `]` and tells whether it
// holds `c`. A `]` right after `[` (or the negation) is a member, not the
// end; `a-z` is a range unless the `-` comes last.
ClassRead read_class(Chars& rest, char32_t c);

}  // namespace glob_matching
}  // namespace trove
