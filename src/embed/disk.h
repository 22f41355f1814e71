// The walk's contact with the disk, and everything it asks of the system:
// a directory's names and each entry's kind, an identity for the cycle
// check, whether an entry may lead elsewhere, the absolute path, a file's
// bytes and the system's path limit. Paths are byte strings used exactly as
// given, "/"-separated; nothing here caches, no handle outlives the call that
// opened it, and every outcome is a value: the walk words the failures.
//
// One implementation per system family, chosen at compile time: POSIX
// (disk_posix.cpp, listing_posix.cpp) and Win32 (disk_win32.cpp, wide calls
// throughout, names as UTF-8 and, where a name is not valid UTF-16, as its
// WTF-8 bytes). No system type or call appears above this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/failure.h"
#include "src/embed/mounts.h"

namespace trove {

// An operating-system path: bytes, not necessarily UTF-8, "/"-separated.
using Path = std::string;

enum class EntryKind { Directory, RegularFile, Neither };

// What tells two directories apart: the device and inode number on POSIX,
// the volume serial number and file ID on Windows, whose file IDs take 128
// bits on ReFS (`file_high` holds the upper half).
struct Identity {
  uint64_t volume = 0;
  uint64_t file = 0;
  uint64_t file_high = 0;
};

inline bool operator==(const Identity& a, const Identity& b) {
  return a.volume == b.volume && a.file == b.file && a.file_high == b.file_high;
}

// What a status query of a path, links followed, reports.
struct Status {
  EntryKind kind;
  Identity identity;
};

// One name of a directory listing: where its bytes are in its NameList.
struct ListedName {
  size_t offset;
  size_t length;
};

// The names of one listing: their bytes back to back in one buffer, each
// followed by a NUL so that it can be handed to the system as it is.
struct NameList {
  std::vector<char> bytes;
  std::vector<ListedName> names;
};

// The bytes of `name`, one of `list`'s names; a NUL follows them.
inline std::string_view name_in(const NameList& list, const ListedName& name) {
  return {list.bytes.data() + name.offset, name.length};
}

struct ListedEntry {
  std::string_view name;  // in its Listing's names; a NUL follows it
  // What a status query of the listed path, links followed, reports.
  EntryKind kind;
  // The entry is a link, a mount or a reparse point, or was queried through
  // its whole path for another reason: where it leads cannot be derived
  // from its directory.
  bool may_lead_elsewhere;
  Identity identity;  // of what the status query reached; set for directories
  // For a file, its absolute path where the listing had it already from the
  // same query (on Windows); empty where the walk is to resolve it.
  Path absolute = {};
};

struct Listing {
  NameList names;  // what the entries' names point into
  std::vector<ListedEntry> entries;
};

// The names of the directory `path` ("." and ".." left out) in unsigned
// byte order, or the error met while opening or reading it.
Expected<NameList> read_sorted_names(const Path& path);

// The entries of the directory `path` in unsigned byte order of their names,
// each classified as a status query of its whole listed path would classify
// it, or the error met while opening or reading it. `path` must already have
// passed as a directory. With `mount_points` (the names in it that something
// is mounted on), an entry may be taken at the listing's word where the
// system's listing tells enough; without it every entry is queried.
Expected<Listing> list_entries(const Path& path, const std::vector<std::string>* mount_points);

// The status of `path` with links followed.
Expected<Status> query_status(const Path& path);

// `path` made absolute with every link resolved, in the system's own form
// ("C:\dir\f" on Windows, "\\?\..." only where a path needs it).
Expected<Path> resolve_absolute(const Path& path);

// The absolute path of the directory `path` and the separator after it,
// when every entry of it that does not lead elsewhere resolves to this
// prefix followed by its name (within `joins_within_limit`); nothing when the
// system cannot promise that, or the directory cannot be resolved.
std::optional<Path> resolve_entry_prefix(const Path& path);

// Whether an entry `name` below `prefix` stays within the length that
// resolve_absolute can give.
bool joins_within_limit(const Path& prefix, std::string_view name);

// The mount points of the system's mount table, read once per walk;
// unknown where the system keeps none that the walk needs.
MountTable read_mount_table();

// The whole contents of the regular file `path`. Refuses, before reading, a
// file that is no longer regular (a fifo would block, a device never end) or
// that is too large to embed inline.
Expected<std::string> read_file(const Path& path);

// The length of `path` as the system counts it (bytes on POSIX, UTF-16 code
// units on Windows), in `kPathLengthUnit`; no path longer than
// `kLongestPath` reaches anything.
size_t system_length(const Path& path);
extern const size_t kLongestPath;
extern const char* const kPathLengthUnit;

// Asks the system to back the capacity of `out` past its first 2 MiB with
// large pages where it offers them (Linux): a large expression is then
// written with one page fault per 2 MiB instead of one per 4 KiB, which for
// a tree of 100,000 files is a tenth of the walk's time. A small one never
// reaches those pages, and nothing changes where the system has no such
// advice.
void advise_large_pages(std::string& out);

// `directory` joined with one entry `name`, without doubling a trailing "/".
Path child_path(const Path& directory, std::string_view name);

// The display form of `path`: its bytes as text, lossily.
std::string display(const Path& path);

}  // namespace trove
