// The check of a pattern before any walk: where it is malformed, and the
// message for it. It reads a pattern as the matcher does (glob_reading.h).
#include <optional>
#include <string>
#include <string_view>

#include "src/base/glob.h"
#include "src/base/glob_reading.h"

namespace trove {

// Finds the first fault in a pattern in one left-to-right pass and words it for the user. The scan
// consumes escapes and classes whole, through the same reader as the matcher, so a brace or comma
// inside them is never taken for syntax. It stops at the first fault and returns its kind with a
// byte offset, from which the message is built later. Some kinds worded here are never produced by
// this scan: they belong to the filters' own rules.
std::string PatternFault::describe() const {
  std::string at = std::to_string(position);
  switch (kind) {
    case Kind::UnclosedClass:
      return "`[` at byte " + at + " of the pattern has no closing `]` in its component";
    case Kind::DanglingEscape:
      return "`\\` at byte " + at + " of the pattern escapes nothing: it ends its component";
    case Kind::ReversedRange:
      return "the range at byte " + at + " of the pattern ends before it starts";
    case Kind::UnclosedBrace:
      return "`{` at byte " + at + " of the pattern has no closing `}` in its component";
    case Kind::NestedBrace:
      return "`{` at byte " + at +
             " of the pattern is inside another `{...}`, which is not supported";
    case Kind::TooManyCombinations:
      return "`{` at byte " + at + " of the pattern brings its component to more than " +
             std::to_string(kMaxCombinations) + " combinations of alternatives";
    case Kind::EmptyPattern:
      return "an empty pattern matches no entry";
    case Kind::NoName:
      return "`/` at byte " + at + " of the pattern leaves no name to match";
    case Kind::EmptyComponent:
      return "`/` at byte " + at +
             " of the pattern follows another `/`: an empty component matches no name";
    case Kind::DotComponent:
      return "the component at byte " + at +
             " of the pattern is `.` or `..`, which no path below the root holds";
    case Kind::Negation:
      return "`!` at byte " + at +
             " of the pattern does not negate it here, as it would in an ignore file: write "
             "`\\!` for a name that begins with `!`";
  }
  return {};
}

std::optional<PatternFault> find_pattern_fault(std::string_view pattern) {
  using glob_matching::Chars;
  using glob_matching::ClassRead;
  using Kind = PatternFault::Kind;
  Chars rest{pattern};
  // Whether a group is being read, and where it opened (a flag and an
  // offset: a std::optional here drew a false maybe-uninitialized warning
  // from g++ at -O2).
  bool in_group = false;
  size_t open_brace = 0;
  size_t group_size = 0;    // alternatives of the group being read, so far
  size_t combinations = 1;  // of the groups closed in this component
  for (;;) {
    // `rest` is always a suffix of `pattern`, so the difference in sizes is the byte offset of the
    // character about to be read, even after multibyte ones.
    size_t start = pattern.size() - rest.rest.size();
    std::optional<char32_t> c = rest.next();
    Kind fault;
    if (!c) {
      if (!in_group) return std::nullopt;
      fault = Kind::UnclosedBrace;
    } else if (*c == '\\') {
      // A `/` splits components even after a backslash, so it can't be escaped: `a\/b` faults at
      // byte 1.
      std::optional<char32_t> escaped = rest.next();
      if (escaped && *escaped != '/') continue;
      fault = Kind::DanglingEscape;
    } else if (*c == '[') {
      // Only how the class ended matters here; the `/` is a dummy character to test, and `holds`
      // is ignored.
      ClassRead read = glob_matching::read_class(rest, '/');
      if (read.end == ClassRead::End::Closed) continue;
      // `x[b-a]` has 6 bytes and 4 remain where the range starts, so the fault is at byte 2, not
      // at the `[`.
      if (read.end == ClassRead::End::Reversed)
        return PatternFault{Kind::ReversedRange, pattern.size() - read.rest_length};
      fault = Kind::UnclosedClass;
    } else if (*c == '{' && in_group) {
      fault = Kind::NestedBrace;
    } else if (*c == '{') {
      in_group = true;
      open_brace = start;
      group_size = 1;
      continue;
    } else if (*c == ',' && in_group) {
      ++group_size;
      continue;
    } else if (*c == '}' && in_group) {
      // Dividing first keeps the product from overflowing. Six groups of two reach 64; a seventh
      // has 2 > 64 / 64, which gives 65 and fails.
      combinations = group_size > kMaxCombinations / combinations ? kMaxCombinations + 1
                                                                  : combinations * group_size;
      if (combinations <= kMaxCombinations) {
        in_group = false;
        continue;
      }
      // `in_group` is still set here, so the position below is that of the group's `{`, not its
      // `}`.
      fault = Kind::TooManyCombinations;
    } else if (*c == '/' && in_group) {
      fault = Kind::UnclosedBrace;
    } else if (*c == '/') {
      // The limit holds per component, so the count starts afresh after each `/`.
      combinations = 1;
      continue;
    } else {
      // Outside a group, `,` and `}` are plain characters, as they are to the matcher.
      continue;
    }
    bool at_brace = fault == Kind::UnclosedBrace || fault == Kind::TooManyCombinations;
    size_t position = at_brace && in_group ? open_brace : start;
    return PatternFault{fault, position};
  }
}

}  // namespace trove
