// The plain walk, entry by entry and path by path.
#include "tests/cpp/reference/reference_walk.h"

#include <errno.h>
#include <sys/stat.h>

#include <vector>

#include "src/base/utf8.h"
#include "src/embed/descriptor.h"
#include "src/embed/listing.h"
#include "src/embed/walk_failure.h"
#include "src/output/expression.h"
#include "tests/cpp/reference/relative_text.h"

namespace trove::reference {
namespace {

// The sorted child paths of the directory `path`.
Expected<std::vector<Path>> read_dir(const Path& path) {
  OpenListing listing(opendir(path.c_str()));
  if (listing == nullptr) return Error::os(errno);
  Expected<NameList> list = read_sorted_names(listing.get());
  if (!list.ok()) return list.error();
  std::vector<Path> children;
  for (const ListedName& name : list.value().names) {
    children.push_back(child_path(path, name_in(list.value(), name)));
  }
  return children;
}

EntryKind kind_by_path(const Path& path, struct stat& status) {
  Expected<struct stat> found = query_status(path);
  if (!found.ok()) return EntryKind::Neither;
  status = found.value();
  return kind_of(status);
}

void write_file(std::string& out, const Path& root, const Path& path) {
  Expected<Path> absolute = resolve_absolute(path);
  if (!absolute.ok()) fail_unresolved(path, absolute.error());
  std::string relative = relative_text(root, path);
  if (is_valid_utf8(absolute.value())) {
    include_file_entry_text(out, {"", relative}, {"", absolute.value()});
  } else {
    inline_file_entry_text(out, {"", relative}, contents_or_fail(path));
  }
}

void write_dir(std::string& out, const Path& root, const Path& path, Ancestors& ancestors,
               const struct stat& status) {
  Expected<std::vector<Path>> children = read_dir(path);
  if (!children.ok()) fail_unlisted(path, children.error());
  ancestors.push_back({status.st_dev, status.st_ino, &path});

  open_dir_text(out, relative_text(root, path));
  for (size_t i = 0; i < children.value().size(); ++i) {
    const Path& child = children.value()[i];
    entry_gap_text(out, i == 0);
    struct stat child_status;
    switch (kind_by_path(child, child_status)) {
      case EntryKind::Directory:
        refuse_cycle(child, child_status.st_dev, child_status.st_ino, ancestors);
        open_dir_entry_text(out);
        write_dir(out, root, child, ancestors, child_status);
        close_dir_entry_text(out);
        break;
      case EntryKind::RegularFile:
        write_file(out, root, child);
        break;
      case EntryKind::Neither:
        fail_not_file_or_directory(child);
    }
  }
  close_dir_text(out);
  ancestors.pop_back();
}

}  // namespace

std::string expand_dir(const Path& root, const Path& path) {
  struct stat status = root_directory_status(path);
  Ancestors ancestors;
  std::string out;
  write_dir(out, root, path, ancestors, status);
  return out;
}

}  // namespace trove::reference
