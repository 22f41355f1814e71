/*
 * Turns a directory tree into one nested token expression, depth first: a directory's children are
 * expanded into entries before its own expression is built around them. The recursion shares one
 * stack of ancestors, which holds the directories from the starting one down to the current one.
 * Each child directory is checked against that stack before the walk enters it.
 */
#include "src/embed/expand.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "src/embed/relative.h"
#include "src/embed/walk_failure.h"
#include "src/output/expression.h"
#include "src/utf8.h"

namespace trove {
namespace {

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

TokenStream expand_listed_dir(const Path& root, const Path& path, Ancestors& ancestors) {
  struct stat status;
  Result<std::vector<Path>> children = read_dir(path, status);
  if (!children.ok()) fail_unlisted(path, children.error());
  // The stack keeps a pointer to `path`, which outlives this call; the entry is popped before
  // returning, so siblings never see it.
  ancestors.push_back({status.st_dev, status.st_ino, &path});

  std::vector<TokenStream> entries;
  entries.reserve(children.value().size());
  for (const Path& child : children.value()) {
    struct stat child_status;
    if (is_directory(child, child_status)) {
      // This has to come before the recursion, or a link to a directory above would be entered
      // again and again.
      refuse_cycle(child, child_status.st_dev, child_status.st_ino, ancestors);
      entries.push_back(dir_entry(expand_listed_dir(root, child, ancestors)));
    } else if (is_regular_file(child)) {
      entries.push_back(file_entry(expand_file(root, child)));
    } else {
      fail_neither(child);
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
  if (!absolute.ok()) fail_unresolved(path, absolute.error());
  // The include form carries the absolute path as text, so a path holding a byte such as 0xFF has
  // its file's contents embedded inline instead.
  TokenStream bytes = is_valid_utf8(absolute.value()) ? include_form(absolute.value())
                                                      : inline_form(read_file(path));
  return file_expression(normalize_path(root, path), std::move(bytes));
}

}  // namespace trove
