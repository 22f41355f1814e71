// Classifying a directory's entries with as few status queries as give the
// same answers as querying each entry's whole path.
#include "src/embed/listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "src/embed/descriptor.h"

namespace trove {
namespace {

// Whether child_path() of `name` stays clear of the system's limit on the
// length of a path it is given (PATH_MAX, terminator included).
bool short_enough(const Path& directory, std::string_view name) {
  bool slash = directory.empty() || directory.back() != '/';
  return directory.size() + (slash ? 1 : 0) + name.size() + 1 < PATH_MAX;
}

// The status query of the child's whole path, as the plain walk makes it.
ListedEntry classify_by_path(const Path& directory, std::string_view name) {
  Expected<struct stat> status = query_status(child_path(directory, name));
  if (!status.ok()) return {name, EntryKind::Neither, true, 0, 0};
  return {name, kind_of(status.value()), true, status.value().st_dev, status.value().st_ino};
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
// covers it: `type_as_listed_holds`), and the directory can be searched, which the query
// of its first entry shows (if that query fails, the walk stops there).
// `name` is followed by a NUL.
ListedEntry classify(int directory_fd, const Path& directory, std::string_view name,
                     unsigned char type, bool type_as_listed_holds) {
  if (!short_enough(directory, name)) return classify_by_path(directory, name);
  if (type_as_listed_holds && type == DT_REG) return {name, EntryKind::RegularFile, false, 0, 0};
  struct stat status;
  if (fstatat(directory_fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(status.st_mode)) {
    return {name, kind_of(status), false, status.st_dev, status.st_ino};
  }
  return classify_by_path(directory, name);
}

bool is_mount_point(const std::vector<std::string>& mount_points, std::string_view name) {
  return std::find(mount_points.begin(), mount_points.end(), name) != mount_points.end();
}

}  // namespace

EntryKind kind_of(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return EntryKind::Directory;
  if (S_ISREG(status.st_mode)) return EntryKind::RegularFile;
  return EntryKind::Neither;
}

Expected<Listing> list_entries(const Path& path, const std::vector<std::string>* mount_points) {
  OpenListing listing(opendir(path.c_str()));
  if (listing == nullptr) return Error::os(errno);
  Expected<NameList> names = read_sorted_names(listing.get());
  if (!names.ok()) return names.error();

  Listing listed{std::move(names.value()), {}};
  listed.entries.reserve(listed.names.names.size());
  const int fd = dirfd(listing.get());
  for (const ListedName& name : listed.names.names) {
    std::string_view bytes = name_in(listed.names, name);
    bool type_as_listed_holds =
        mount_points != nullptr && !listed.entries.empty() && !is_mount_point(*mount_points, bytes);
    listed.entries.push_back(classify(fd, path, bytes, name.type, type_as_listed_holds));
  }
  return listed;
}

}  // namespace trove
