// What the patterns (filter_pattern.h) make of one entry of a walk, decided
// from its relative path and whether it is a directory, before anything of
// it is read. An entry is left out when it matches an exclude pattern: a
// directory so left out is never listed. With include patterns, a file is
// embedded only when it, or a directory above it, matches one of them; a
// directory that no include pattern can match below is not listed either.
#pragma once

#include <string_view>

#include "src/base/glob.h"

namespace trove {

enum class EntryFate {
  Left,      // not embedded, not read
  Walked,    // a directory listed for what it may hold: no include pattern matched it
  Embedded,  // embedded, or listed with all it holds (an include pattern matched it, or one above)
};

// The fate of the entry at `relative`, a directory when `is_directory`, where
// `below_included` says that an include pattern matched a directory above
// it. `patterns` is not empty.
EntryFate entry_fate(const Patterns& patterns, std::string_view relative, bool is_directory,
                     bool below_included);

}  // namespace trove
