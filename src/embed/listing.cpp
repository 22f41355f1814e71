// Classifying a directory's entries with as few status queries as give the
// same answers as querying each entry's whole path.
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
ListedEntry classify_by_path(const Path& directory, std::string_view name) {
  std::optional<struct stat> status = query_status(child_path(directory, name));
  if (!status) return {name, EntryKind::Neither, true, 0, 0};
  return {name, kind_of(*status), true, status->st_dev, status->st_ino};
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
// `name` is followed by a NUL.
ListedEntry classify(int directory_fd, const Path& directory, std::string_view name,
                     unsigned char type, bool trusted) {
  if (!short_enough(directory, name)) return classify_by_path(directory, name);
  if (trusted && type == DT_REG) return {name, EntryKind::RegularFile, false, 0, 0};
  struct stat status;
  if (fstatat(directory_fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(status.st_mode)) {
    return {name, kind_of(status), false, status.st_dev, status.st_ino};
  }
  return classify_by_path(directory, name);
}

bool covered(const std::vector<std::string>& mounted, std::string_view name) {
  return std::find(mounted.begin(), mounted.end(), name) != mounted.end();
}

}  // namespace

Result<Listing> list_entries(const Path& path, const std::vector<std::string>* mounted) {
  DIR* listing = opendir(path.c_str());
  if (listing == nullptr) return BoxedError::os(errno);
  Result<NameList> names = read_sorted_names(listing);
  if (!names.ok()) {
    closedir(listing);
    return names.error();
  }

  Listing listed{std::move(names.value()), {}};
  listed.entries.reserve(listed.names.names.size());
  const int fd = dirfd(listing);
  for (const ListedName& name : listed.names.names) {
    std::string_view bytes = name_in(listed.names, name);
    bool trusted = mounted != nullptr && !listed.entries.empty() && !covered(*mounted, bytes);
    listed.entries.push_back(classify(fd, path, bytes, name.type, trusted));
  }
  closedir(listing);
  return listed;
}

}  // namespace trove
