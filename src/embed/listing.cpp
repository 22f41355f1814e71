#include "src/embed/listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace trove {
namespace {

EntryKind kind_of(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return EntryKind::Directory;
  if (S_ISREG(status.st_mode)) return EntryKind::RegularFile;
  return EntryKind::Neither;
}

// Whether child_path() of `name` stays clear of the system's limit on the
// length of a path it is given (PATH_MAX, terminator included).
bool short_enough(const Path& directory, std::string_view name) {
  bool slash = directory.empty() || directory.back() != '/';
  return directory.size() + (slash ? 1 : 0) + name.size() + 1 < PATH_MAX;
}

// The status query of the child's whole path, as the plain walk makes it.
ListedEntry classify_by_path(const Path& directory, std::string name) {
  std::optional<struct stat> status = query_status(child_path(directory, name));
  if (!status) return {std::move(name), EntryKind::Neither, true, 0, 0};
  return {std::move(name), kind_of(*status), true, status->st_dev, status->st_ino};
}

// For an entry that is no link, a query relative to the directory's
// descriptor answers as the query of the whole path does: the path up to the
// directory was looked up when it was opened (the same links, the same
// search permissions), and the descriptor's own search permission is checked
// by the query. What it cannot see are the limits on the length of the whole
// path and on the links met along it, so a path near the length limit, and
// every link, is queried whole.
//
// A regular file as the listing reports it needs no query at all, given
// three things: it is no link and it is what a query would reach (no mount
// covers it: `trusted`), and the directory can be searched, which the query
// of its first entry shows (if that query fails, the walk stops there).
ListedEntry classify(int directory_fd, const Path& directory, ListedName listed, bool trusted) {
  if (!short_enough(directory, listed.name)) return classify_by_path(directory, listed.name);
  if (trusted && listed.type == DT_REG) {
    return {std::move(listed.name), EntryKind::RegularFile, false, 0, 0};
  }
  struct stat status;
  if (fstatat(directory_fd, listed.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(status.st_mode)) {
    return {std::move(listed.name), kind_of(status), false, status.st_dev, status.st_ino};
  }
  return classify_by_path(directory, std::move(listed.name));
}

bool covered(const std::vector<std::string>& mounted, const std::string& name) {
  return std::find(mounted.begin(), mounted.end(), name) != mounted.end();
}

}  // namespace

Result<std::vector<ListedEntry>> list_entries(const Path& path,
                                              const std::vector<std::string>* mounted) {
  DIR* listing = opendir(path.c_str());
  if (listing == nullptr) return BoxedError::os(errno);
  Result<std::vector<ListedName>> names = read_sorted_names(listing);
  if (!names.ok()) {
    closedir(listing);
    return names.error();
  }

  std::vector<ListedEntry> entries;
  entries.reserve(names.value().size());
  const int fd = dirfd(listing);
  for (ListedName& listed : names.value()) {
    bool trusted = mounted != nullptr && !entries.empty() && !covered(*mounted, listed.name);
    entries.push_back(classify(fd, path, std::move(listed), trusted));
  }
  closedir(listing);
  return entries;
}

}  // namespace trove
