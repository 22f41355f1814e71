// Shell-style patterns over the paths of a tree: the language of the
// runtime's `Dir::glob`, with the same answers, so that a pattern given to
// the macro keeps exactly what the same pattern finds at run time.
//
// A pattern is split at every "/" into components, and so is a path, which
// is an entry's text relative to the root. A component `**` stands for any
// number of whole path components, zero included; any other component
// matches exactly one path component, where `*` is any run of characters,
// `?` one character, `[...]` one of a class (`!` or `^` first negates it,
// `a-z` is a range), `{a,b}` one of its alternatives and `\` takes the next
// character as itself. Characters are code points: patterns and paths are
// valid UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trove {

// Where a malformed pattern breaks, and why.
struct PatternFault {
  enum class Kind {
    UnclosedClass,
    DanglingEscape,
    ReversedRange,
    UnclosedBrace,
    NestedBrace,
    TooManyCombinations,
    // Only the filters' patterns (filter_pattern.h) meet these.
    EmptyPattern,
    NoName,
    EmptyComponent,
    DotComponent,
    Negation,
  };
  Kind kind;
  // The byte offset in the pattern of the `[`, `{`, `\`, range, `/` or
  // component at fault.
  size_t position;

  // "`[` at byte 4 of the pattern has no closing `]` in its component", as
  // the runtime's error shows it.
  std::string describe() const;
};

// The most ways one component may pick an alternative from each of its brace
// groups: the matcher tries each way in turn, so a pattern such as twenty
// groups of two would otherwise take a million passes over every name, and
// even this many make a component up to that many times slower than one
// without groups.
inline constexpr size_t kMaxCombinations = 64;

// The first malformed piece of `pattern`, read as the matcher reads it;
// nothing when the pattern is well formed.
std::optional<PatternFault> find_pattern_fault(std::string_view pattern);

// Whether `path` matches the whole of the well-formed `pattern`.
bool pattern_matches(std::string_view pattern, std::string_view path);

// Whether some path below the directory at `directory` (not empty) may match
// the well-formed `pattern`; false only when none can, which lets a walk
// leave such a directory unread.
bool pattern_may_match_below(std::string_view pattern, std::string_view directory);

// The patterns that choose what a walk embeds, each a filter pattern
// (filter_pattern.h); none for `trove!`.
struct Patterns {
  std::vector<std::string> exclude;
  std::vector<std::string> include;

  bool empty() const { return exclude.empty() && include.empty(); }
};

}  // namespace trove
