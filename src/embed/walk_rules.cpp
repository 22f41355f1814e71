// The walk's rules and their failure messages, numbered as in the header:
// what runs once per walk or on a failure, compiled with the code that runs
// once (the cycle check that runs for every directory is in the header).
#include "src/embed/walk_rules.h"

#include <string>
#include <utility>

namespace trove {
namespace {

// How much of a root too long for the system a message quotes. A template
// can make a root of many megabytes, and the compiler fails to hold a
// message of that size, aborting instead of reporting it.
constexpr size_t kQuotedRootPrefix = 256;

[[noreturn]] void fail_root_too_long(const Path& path) {
  size_t cut = kQuotedRootPrefix;
  // The root is text: cut it where a character begins.
  while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) --cut;
  fail("\"" + display(path.substr(0, cut)) + "...\" is not a directory: its path is " +
       std::to_string(system_length(path)) + " " + kPathLengthUnit +
       " long, and the system takes at most " + std::to_string(kLongestPath));
}

}  // namespace

// Rule 1.
Identity root_directory_identity(const Path& path) {
  // No path longer than the system takes reaches anything, so such a root
  // fails here as the status query would, only quoting less of it.
  if (system_length(path) > kLongestPath) fail_root_too_long(path);
  Expected<Status> status = query_status(path);
  if (!status.ok() || status.value().kind != EntryKind::Directory) {
    fail("\"" + display(path) + "\" is not a directory");
  }
  return status.value().identity;
}

// Rule 2.
void fail_unlisted(const Path& path, const Error& error) {
  fail("Unable to read the entries in \"" + display(path) + "\": " + error.display());
}

// Rule 3.
void fail_not_file_or_directory(const Path& child) {
  fail("\"" + display(child) + "\" is neither a file nor a directory");
}

// Rule 4.
void fail_cycle(const Path& child, const Path& ancestor) {
  fail("\"" + display(child) + "\" leads back to \"" + display(ancestor) +
       "\", a directory that contains it");
}

// Rule 5.
void fail_unresolved(const Path& path, const Error& error) {
  fail("failed to resolve \"" + display(path) + "\": " + error.display());
}

// Rule 6.
std::string contents_or_fail(const Path& path) {
  Expected<std::string> contents = read_file(path);
  if (!contents.ok()) fail_unreadable(path, contents.error());
  return std::move(contents.value());
}

void fail_unreadable(const Path& path, const Error& error) {
  fail("Unable to read \"" + display(path) + "\": " + error.display());
}

}  // namespace trove
