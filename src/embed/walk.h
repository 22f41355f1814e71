// Tree expansion written straight to text: the same walk as expand_dir (the
// same entries, order, forms and messages, and the same failure first), at
// the cost of about one status query per entry. Each directory is opened
// by its listed path and its entries are queried relative to the listing's
// descriptor, which is closed before the walk goes deeper; absolute paths
// are resolved about once per directory rather than once per file; and the
// expression is written into one string instead of being built as tokens.
#pragma once

#include <string>

#include "src/embed/disk.h"

namespace trove {

class Inputs;

// Exactly render(expand_dir(root, path)), failures included. When `inputs`
// is given, the directories listed and the files copied inline are added to
// it; the expression is the same either way.
std::string expand_dir_text(const Path& root, const Path& path, Inputs* inputs = nullptr);

}  // namespace trove
