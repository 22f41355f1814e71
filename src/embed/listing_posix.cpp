// Listing a directory on POSIX systems: its names in byte order, and each
// entry classified as a status query of its whole listed path (links
// followed) would classify it, at the cost of about one query per directory
// rather than one per entry. Queries are made relative to the listing's
// descriptor, or through the whole path where the two could differ, and the
// descriptor is closed before the listing returns.
#if !defined(_WIN32)

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "src/embed/descriptor_posix.h"
#include "src/embed/disk.h"
#include "src/embed/status_posix.h"

namespace trove {
namespace {

// Systems whose directory entries carry no type field (illumos, Solaris)
// report nothing here, and every entry of theirs is queried.
#if defined(DT_REG) && !defined(TROVE_NO_DIRENT_TYPE)
bool listed_as_regular(const dirent* entry) { return entry->d_type == DT_REG; }
#else
bool listed_as_regular(const dirent* /*entry*/) { return false; }
#endif

// A listed name with its sort key, and whether the listing says it is a
// regular file (else it is not known to be one).
struct Name {
  uint64_t key;
  ListedName at;
  bool regular;
};

// The names of an open listing, and the same names in byte order with what
// the listing says of each.
struct TypedNames {
  NameList list;
  std::vector<Name> sorted;
};

// The first eight bytes of `name` as one number, the first byte highest and
// missing bytes as zero: a name with the smaller key sorts first in unsigned
// byte order, and names of equal keys share their first eight bytes (no
// name holds a NUL), so most comparisons of a sort take one instruction.
uint64_t sort_key(std::string_view name) {
  uint64_t key = 0;
  const size_t count = name.size() < 8 ? name.size() : 8;
  for (size_t i = 0; i < count; ++i) key = key << 8 | static_cast<unsigned char>(name[i]);
  return count == 0 ? 0 : key << (8 * (8 - count));
}

// Whether `a` sorts before `b` in unsigned byte order. string_view compares
// with memcmp, that is as unsigned bytes, whatever the signedness of char.
bool sorts_before(const NameList& list, const Name& a, const Name& b) {
  if (a.key != b.key) return a.key < b.key;
  return name_in(list, a.at) < name_in(list, b.at);
}

Expected<TypedNames> read_typed_names(DIR* listing) {
  TypedNames typed;
  std::vector<Name>& names = typed.sorted;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(
        {sort_key(name), {typed.list.bytes.size(), name.size()}, listed_as_regular(entry)});
    typed.list.bytes.insert(typed.list.bytes.end(), name.data(), name.data() + name.size() + 1);
  }
  if (int error = errno; error != 0) return Error::os(error);
  // std::sort, not merge_sort: in place, with no buffer to fault in for a
  // directory of 100,000 entries, and a tenth fewer instructions on one.
  std::sort(names.begin(), names.end(),
            [&](const Name& a, const Name& b) { return sorts_before(typed.list, a, b); });
  typed.list.names.reserve(names.size());
  for (const Name& name : names) typed.list.names.push_back(name.at);
  return typed;
}

// Whether child_path() of `name` stays clear of the system's limit on the
// length of a path it is given (PATH_MAX, terminator included).
bool short_enough(const Path& directory, std::string_view name) {
  bool slash = directory.empty() || directory.back() != '/';
  return directory.size() + (slash ? 1 : 0) + name.size() + 1 < PATH_MAX;
}

// The status query of the child's whole path, as the plain walk makes it.
ListedEntry classify_by_path(const Path& directory, std::string_view name) {
  Expected<Status> status = query_status(child_path(directory, name));
  if (!status.ok()) return {name, EntryKind::Neither, true, {}};
  return {name, status.value().kind, true, status.value().identity};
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
// covers it: `type_as_listed_holds`), and the directory can be searched,
// which the query of its first entry shows (if that query fails, the walk
// stops there). `name` is followed by a NUL.
ListedEntry classify(int directory_fd, const Path& directory, std::string_view name,
                     bool listed_regular, bool type_as_listed_holds) {
  if (!short_enough(directory, name)) return classify_by_path(directory, name);
  if (type_as_listed_holds && listed_regular) return {name, EntryKind::RegularFile, false, {}};
  struct stat status;
  if (fstatat(directory_fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(status.st_mode)) {
    Status seen = status_of(status);
    return {name, seen.kind, false, seen.identity};
  }
  return classify_by_path(directory, name);
}

bool is_mount_point(const std::vector<std::string>& mount_points, std::string_view name) {
  for (const std::string& point : mount_points)
    if (point == name) return true;
  return false;
}

}  // namespace

Expected<NameList> read_sorted_names(const Path& path) {
  OpenListing listing(opendir(path.c_str()));
  if (listing.get() == nullptr) return Error::os(errno);
  Expected<TypedNames> typed = read_typed_names(listing.get());
  if (!typed.ok()) return typed.error();
  return std::move(typed.value().list);
}

Expected<Listing> list_entries(const Path& path, const std::vector<std::string>* mount_points) {
  OpenListing listing(opendir(path.c_str()));
  if (listing.get() == nullptr) return Error::os(errno);
  Expected<TypedNames> typed = read_typed_names(listing.get());
  if (!typed.ok()) return typed.error();

  Listing listed{std::move(typed.value().list), {}};
  const std::vector<Name>& sorted = typed.value().sorted;
  listed.entries.reserve(listed.names.names.size());
  const int fd = dirfd(listing.get());
  for (size_t i = 0; i < listed.names.names.size(); ++i) {
    std::string_view bytes = name_in(listed.names, listed.names.names[i]);
    bool type_as_listed_holds =
        mount_points != nullptr && !listed.entries.empty() && !is_mount_point(*mount_points, bytes);
    listed.entries.push_back(classify(fd, path, bytes, sorted[i].regular, type_as_listed_holds));
  }
  return listed;
}

}  // namespace trove

#endif  // !_WIN32
