// The walk's failure messages.
#include "src/embed/walk_failure.h"

namespace trove {

void fail_unlisted(const Path& path, const Error& error) {
  fail("Unable to read the entries in \"" + display(path) + "\": " + error.display());
}

// Carries no system error: classify_by_path() turns a failed status query into EntryKind::Neither
// and drops its cause.
void fail_not_file_or_directory(const Path& child) {
  fail("\"" + display(child) + "\" is neither a file nor a directory");
}

void fail_unresolved(const Path& path, const Error& error) {
  fail("failed to resolve \"" + display(path) + "\": " + error.display());
}

// Must not return: contents_or_fail() would go on to take the value of the failed read.
void fail_unreadable(const Path& path, const Error& error) {
  fail("Unable to read \"" + display(path) + "\": " + error.display());
}

}  // namespace trove
