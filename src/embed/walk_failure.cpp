// The walk's failure messages and the check for links back to an ancestor.
#include "src/embed/walk_failure.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>

namespace trove {

void refuse_cycle(const Path& child, dev_t device, ino_t inode, const Ancestors& ancestors) {
  auto same = [&](const Ancestor& a) { return a.device == device && a.inode == inode; };
  auto found = std::find_if(ancestors.begin(), ancestors.end(), same);
  if (found == ancestors.end()) return;
  fail("\"" + display(child) + "\" leads back to \"" + display(*found->path) +
       "\", a directory that contains it");
}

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
       std::to_string(path.size()) + " bytes long, and the system takes at most " +
       std::to_string(PATH_MAX - 1));
}

}  // namespace

struct stat root_directory_status(const Path& path) {
  // No path of PATH_MAX bytes or more reaches anything, so such a root fails
  // here as the status query would, only quoting less of it.
  if (path.size() >= PATH_MAX) fail_root_too_long(path);
  Expected<struct stat> status = query_status(path);
  if (!status.ok() || !S_ISDIR(status.value().st_mode)) {
    fail("\"" + display(path) + "\" is not a directory");
  }
  return status.value();
}

void fail_unlisted(const Path& path, const Error& error) {
  fail("Unable to read the entries in \"" + display(path) + "\": " + error.display());
}

void fail_not_file_or_directory(const Path& child) {
  fail("\"" + display(child) + "\" is neither a file nor a directory");
}

void fail_unresolved(const Path& path, const Error& error) {
  fail("failed to resolve \"" + display(path) + "\": " + error.display());
}

std::string contents_or_fail(const Path& path) {
  Expected<std::string> contents = read_file(path);
  if (!contents.ok())
    fail("Unable to read \"" + display(path) + "\": " + contents.error().display());
  return std::move(contents.value());
}

}  // namespace trove
