// The patterns applied to one entry.
#include "src/embed/entry_filter.h"

#include <string>
#include <vector>

namespace trove {
namespace {

// Whether some pattern of `patterns` matches `relative`: wholly (`whole`),
// or somewhere below it.
bool any_matches(const std::vector<std::string>& patterns, std::string_view relative, bool whole) {
  for (const std::string& pattern : patterns) {
    if (whole ? pattern_matches(pattern, relative) : pattern_may_match_below(pattern, relative))
      return true;
  }
  return false;
}

}  // namespace

EntryFate entry_fate(const Patterns& patterns, std::string_view relative, bool is_directory,
                     bool below_included) {
  if (any_matches(patterns.exclude, relative, true)) return EntryFate::Left;
  if (patterns.include.empty() || below_included || any_matches(patterns.include, relative, true))
    return EntryFate::Embedded;
  if (is_directory && any_matches(patterns.include, relative, false)) return EntryFate::Walked;
  return EntryFate::Left;
}

}  // namespace trove
