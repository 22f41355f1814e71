// The patterns of the filters (`exclude` and `include`), read as ignore
// files such as .gitignore read theirs, on top of the glob language of
// glob.h, whose `*`, `?`, `[...]`, `{a,b}` and `\` they keep:
//
// - a pattern with no "/", other than a trailing one, matches an entry's
//   name, at any depth: `*.map` is every source map in the tree;
// - a leading "/", or one in the middle, anchors the pattern at the root:
//   it matches the entry's whole relative path, as a glob does (`/vendor`
//   is the root's `vendor` alone, `js/*.map` the maps right in `js`);
// - a trailing "/" matches directories only (`vendor/` is no file);
// - a component `**` stands for any number of components, as in a glob,
//   except that a trailing `/**` takes at least one: `docs/**` is all that
//   `docs` holds, not `docs` itself.
//
// A pattern that could match no entry under these rules is malformed: an
// empty one, "/" alone, one with an empty component (`a//b`) or a
// component `.` or `..`; and so is one that begins with `!`, which an
// ignore file reads as a negation and these lists have none of (`\!` is a
// name that begins with `!`).
#pragma once

#include <optional>
#include <string_view>

#include "src/base/glob.h"

namespace trove {

// The first malformed piece of `pattern` (valid UTF-8): a fault of its glob
// language first, then one of the filters' own; nothing when it is well formed.
std::optional<PatternFault> find_filter_pattern_fault(std::string_view pattern);

// Whether the entry at `path` (relative to the root), a directory when
// `is_directory`, matches the well-formed filter `pattern`.
bool filter_pattern_matches(std::string_view pattern, std::string_view path, bool is_directory);

// Whether some entry below the directory at `path` may match the
// well-formed filter `pattern`; false only when none can, which lets a walk
// leave such a directory unread.
bool filter_pattern_may_match_below(std::string_view pattern, std::string_view directory);

}  // namespace trove
