// The pattern matcher; its check is glob_check.cpp. Both levels, characters
// within a component and components within a path, match the same way: a star
// takes the fewest items it can, and on a mismatch the last star seen takes one
// more and matching resumes after it. A later star can take whatever an earlier
// one could, so going back to the last star is enough: a match costs at most
// the product of the two lengths, allocates nothing and never recurses. A
// component with brace groups is matched once per way of picking one
// alternative from each group, the picks being the digits of a number counted
// up from zero, so no expansion is ever written out; the check keeps those ways
// to kMaxCombinations, which bounds the passes.
#include "src/base/glob.h"

#include <limits>
#include <utility>

#include "src/base/glob_reading.h"
#include "src/base/utf8.h"

namespace trove {
namespace glob_matching {

// The "/"-separated components of a path or a pattern; an empty text is one
// empty component.
struct Components {
  std::string_view rest;
  bool done = false;

  std::optional<std::string_view> next() {
    if (done) return std::nullopt;
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
      done = true;
      return rest;
    }
    std::string_view head = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
    return head;
  }
};

// The last component of `path`.
std::string_view last_component(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The next member character of a class and whether it was escaped; nothing
// where the component ends first, inside an escape included.
std::optional<std::pair<char32_t, bool>> class_member(Chars& rest) {
  std::optional<char32_t> c = rest.next();
  if (!c || *c == '/') return std::nullopt;
  if (*c != '\\') return std::pair{*c, false};
  std::optional<char32_t> escaped = rest.next();
  if (!escaped || *escaped == '/') return std::nullopt;
  return std::pair{*escaped, true};
}

// Reads a class from just past its `[` through its `]` and tells whether it
// holds `c`. A `]` right after `[` (or the negation) is a member, not the
// end; `a-z` is a range unless the `-` comes last.
ClassRead read_class(Chars& rest, char32_t c) {
  Chars peek = rest;
  std::optional<char32_t> first_char = peek.next();
  bool negated = first_char && (*first_char == '!' || *first_char == '^');
  if (negated) rest = peek;
  bool found = false;
  bool first = true;
  for (;;) {
    size_t rest_length = rest.rest.size();
    auto low = class_member(rest);
    if (!low) return {ClassRead::End::Unclosed};
    if (low->first == ']' && !low->second && !first)
      return {ClassRead::End::Closed, found != negated};
    first = false;
    char32_t high = low->first;
    Chars ahead = rest;
    std::optional<char32_t> dash = ahead.next();
    Chars after_dash = ahead;
    std::optional<char32_t> following = after_dash.next();
    if (dash == U'-' && following != U']') {
      auto end = class_member(ahead);
      if (!end) return {ClassRead::End::Unclosed};
      if (end->first < low->first) return {ClassRead::End::Reversed, false, rest_length};
      rest = ahead;
      high = end->first;
    }
    found = found || (low->first <= c && c <= high);
  }
}

void skip_class(Chars& rest) { read_class(rest, '/'); }

// Whether the pattern token that starts with `first` (and goes on in
// `rest`, which it consumes) matches the character `c`.
bool token_matches(char32_t first, Chars& rest, char32_t c) {
  switch (first) {
    case '?':
      return true;
    case '\\':
      return rest.next() == c;
    case '[': {
      ClassRead read = read_class(rest, c);
      return read.end == ClassRead::End::Closed && read.holds;
    }
    default:
      return first == c;
  }
}

// Moves `rest` past the end of the alternative it is in and tells what
// ended it: `,` before another one, `}` at the end of the group.
std::optional<char32_t> skip_alternative(Chars& rest) {
  for (;;) {
    std::optional<char32_t> c = rest.next();
    if (!c || *c == ',' || *c == '}') return c;
    if (*c == '\\') rest.next();
    if (*c == '[') skip_class(rest);
  }
}

// How many alternatives the group that `rest` starts just inside of holds.
size_t alternatives(Chars rest) {
  size_t count = 1;
  while (skip_alternative(rest) == U',') ++count;
  return count;
}

// How many ways there are to pick one alternative from each brace group of a
// well-formed component: the product of their sizes, at most the largest
// count there is.
size_t expansions(std::string_view component) {
  Chars rest{component};
  size_t total = 1;
  while (std::optional<char32_t> c = rest.next()) {
    if (*c == '\\') {
      rest.next();
    } else if (*c == '[') {
      skip_class(rest);
    } else if (*c == '{') {
      size_t count = alternatives(rest);
      total = total > std::numeric_limits<size_t>::max() / count
                  ? std::numeric_limits<size_t>::max()
                  : total * count;
    }
  }
  return total;
}

// A component with one alternative picked from each brace group: the group
// met first takes the lowest digit of `choice`, in the base of its size. It
// yields each token's first character; `\` and `[` leave the rest of their
// token to token_matches, which reads it from `rest`.
struct Expansion {
  Chars rest;
  size_t choice;
  bool in_group = false;

  std::optional<char32_t> next() {
    for (;;) {
      std::optional<char32_t> c = rest.next();
      if (!c) return c;
      if (*c == '{') {
        size_t count = alternatives(rest);
        for (size_t i = 0; i < choice % count; ++i) skip_alternative(rest);
        choice /= count;
        in_group = true;
      } else if (*c == ',' && in_group) {
        while (skip_alternative(rest) == U',') {
        }
        in_group = false;
      } else if (*c == '}' && in_group) {
        in_group = false;
      } else {
        return c;
      }
    }
  }
};

// Whether all of `subject` matches all of `pattern`, where an item that
// `is_star` takes matches any run of items, and `one(item, pattern, next)`
// tells whether the pattern piece starting with `item` (which may take more
// of `pattern`) matches the subject's item `next`.
template <typename Pattern, typename Subject, typename IsStar, typename One>
bool matches_with_stars(Pattern pattern, Subject subject, IsStar is_star, One one) {
  // After the last star: the pattern just past it and where its match ends so far.
  std::optional<std::pair<Pattern, Subject>> retry;
  for (;;) {
    bool matched;
    auto item = pattern.next();
    if (item && is_star(*item)) {
      Pattern ahead = pattern;
      if (!ahead.next()) return true;  // a star at the end takes whatever is left
      retry.emplace(pattern, subject);
      continue;
    }
    if (item) {
      auto next = subject.next();
      matched = next && one(*item, pattern, *next);
    } else {
      if (!subject.next()) return true;
      matched = false;
    }
    if (matched) continue;
    if (!retry || !retry->second.next()) return false;
    pattern = retry->first;
    subject = retry->second;
  }
}

// Whether the path component `name` matches the pattern component
// `pattern`, which holds no "/".
bool component_matches(std::string_view pattern, std::string_view name) {
  constexpr std::string_view kSpecial = "*?[\\{";
  size_t special = pattern.find_first_of(kSpecial);
  if (special == std::string_view::npos) return pattern == name;
  // One star and the rest plain, as in `*.map`: a comparison of bytes,
  // exact since the plain part is whole characters.
  if (pattern.find_first_of(kSpecial, special + 1) == std::string_view::npos) {
    std::string_view head = pattern.substr(0, special);
    std::string_view tail = pattern.substr(special + 1);
    if (pattern[special] == '*') {
      return name.size() >= head.size() + tail.size() && name.substr(0, head.size()) == head &&
             name.substr(name.size() - tail.size()) == tail;
    }
  }
  auto is_star = [](char32_t token) { return token == '*'; };
  if (pattern.find('{') == std::string_view::npos) {
    return matches_with_stars(Chars{pattern}, Chars{name}, is_star, token_matches);
  }
  auto in_expansion = [](char32_t token, Expansion& rest, char32_t c) {
    return token_matches(token, rest.rest, c);
  };
  size_t count = expansions(pattern);
  for (size_t choice = 0; choice < count; ++choice) {
    if (matches_with_stars(Expansion{Chars{pattern}, choice}, Chars{name}, is_star, in_expansion))
      return true;
  }
  return false;
}

bool is_any_components(std::string_view component) { return component == "**"; }

}  // namespace glob_matching

bool pattern_matches(std::string_view pattern, std::string_view path) {
  using namespace glob_matching;
  // Unless the pattern ends in `**`, its last component can only match the
  // path's last one; most entries fail right there.
  std::string_view last = last_component(pattern);
  if (!is_any_components(last) && !component_matches(last, last_component(path))) return false;
  auto one = [](std::string_view component, Components&, std::string_view name) {
    return component_matches(component, name);
  };
  return matches_with_stars(Components{pattern}, Components{path}, is_any_components, one);
}

bool pattern_may_match_below(std::string_view pattern, std::string_view directory) {
  using namespace glob_matching;
  Components pieces{pattern};
  Components names{directory};
  for (;;) {
    std::optional<std::string_view> name = names.next();
    std::optional<std::string_view> piece = pieces.next();
    // The directory's own components all matched: what is below it needs
    // at least one more.
    if (!name) return piece.has_value();
    if (!piece) return false;
    // `**` can take the rest of the directory, and anything below it.
    if (is_any_components(*piece)) return true;
    if (!component_matches(*piece, *name)) return false;
  }
}

}  // namespace trove
