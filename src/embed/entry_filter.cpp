// The patterns applied to one entry.
#include "src/embed/entry_filter.h"

#include <algorithm>
#include <string>

#include "src/base/filter_pattern.h"

namespace trove {

EntryFate entry_fate(const Patterns& patterns, std::string_view relative, bool is_directory,
                     bool below_included) {
  auto matches = [&](const std::string& pattern) {
    return filter_pattern_matches(pattern, relative, is_directory);
  };
  if (std::any_of(patterns.exclude.begin(), patterns.exclude.end(), matches))
    return EntryFate::Left;
  if (patterns.include.empty() || below_included ||
      std::any_of(patterns.include.begin(), patterns.include.end(), matches))
    return EntryFate::Embedded;
  auto may_match_below = [&](const std::string& pattern) {
    return filter_pattern_may_match_below(pattern, relative);
  };
  if (is_directory &&
      std::any_of(patterns.include.begin(), patterns.include.end(), may_match_below))
    return EntryFate::Walked;
  return EntryFate::Left;
}

}  // namespace trove
