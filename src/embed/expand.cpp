#include "src/embed/expand.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "src/embed/relative.h"
#include "src/host/failure.h"
#include "src/output/expression.h"
#include "src/utf8.h"

namespace trove {
namespace {

// A directory on the current walk path. A child that is one of them is a
// link back to an ancestor, which would otherwise be walked again and again
// until the system refuses the grown path.
struct Ancestor {
  dev_t device;
  ino_t inode;
  const Path* path;
};

using Ancestors = std::vector<Ancestor>;

bool is_directory(const Path& path, struct stat& status) {
  std::optional<struct stat> found = query_status(path);
  if (!found || !S_ISDIR(found->st_mode)) return false;
  status = *found;
  return true;
}

bool is_regular_file(const Path& path) {
  std::optional<struct stat> found = query_status(path);
  return found && S_ISREG(found->st_mode);
}

void refuse_cycle(const Path& child, const struct stat& status, const Ancestors& ancestors) {
  auto same = [&](const Ancestor& a) {
    return a.device == status.st_dev && a.inode == status.st_ino;
  };
  auto found = std::find_if(ancestors.begin(), ancestors.end(), same);
  if (found == ancestors.end()) return;
  fail("\"" + display(child) + "\" leads back to \"" + display(*found->path) +
       "\", a directory that contains it");
}

TokenStream expand_listed_dir(const Path& root, const Path& path, Ancestors& ancestors) {
  struct stat status;
  Result<std::vector<Path>> children = read_dir(path, status);
  if (!children.ok()) {
    fail("Unable to read the entries in \"" + display(path) + "\": " + children.error().display());
  }
  ancestors.push_back({status.st_dev, status.st_ino, &path});

  std::vector<TokenStream> entries;
  entries.reserve(children.value().size());
  for (const Path& child : children.value()) {
    struct stat child_status;
    if (is_directory(child, child_status)) {
      refuse_cycle(child, child_status, ancestors);
      entries.push_back(dir_entry(expand_listed_dir(root, child, ancestors)));
    } else if (is_regular_file(child)) {
      entries.push_back(file_entry(expand_file(root, child)));
    } else {
      fail("\"" + display(child) + "\" is neither a file nor a directory");
    }
  }
  ancestors.pop_back();
  return dir_expression(normalize_path(root, path), std::move(entries));
}

}  // namespace

TokenStream expand_dir(const Path& root, const Path& path) {
  Ancestors ancestors;
  return expand_listed_dir(root, path, ancestors);
}

TokenStream expand_file(const Path& root, const Path& path) {
  Result<Path> absolute = resolve_absolute(path);
  if (!absolute.ok()) {
    fail("failed to resolve \"" + display(path) + "\": " + absolute.error().display());
  }
  TokenStream bytes = is_valid_utf8(absolute.value()) ? include_form(absolute.value())
                                                      : inline_form(read_file(path));
  return file_expression(normalize_path(root, path), std::move(bytes));
}

}  // namespace trove
