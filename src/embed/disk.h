// The walk's contact with the disk: listing a directory, reading a file,
// status queries and link resolution. Paths are byte strings used exactly as
// given; nothing here caches, no handle outlives the call that opened it,
// and every outcome is a value: the walk words the failures.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "src/base/failure.h"

namespace trove {

// An operating-system path: bytes, not necessarily UTF-8, "/"-separated.
using Path = std::string;

// One name of a directory listing: where its bytes are in its NameList, and
// the entry's type as the listing reports it (DT_REG, DT_LNK, DT_UNKNOWN, ...).
struct ListedName {
  size_t offset;
  size_t length;
  unsigned char type;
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

// The names in the open `listing` ("." and ".." left out) in unsigned byte
// order, or the error met while reading it. The listing stays open.
Expected<NameList> read_sorted_names(DIR* listing);

// The whole contents of the regular file `path`. Refuses, before reading, a
// file that is no longer regular (a fifo would block, a device never end) or
// that is too large to embed inline.
Expected<std::string> read_file(const Path& path);

// The status of `path` with symbolic links followed.
Expected<struct stat> query_status(const Path& path);

// `path` made absolute with every symbolic link resolved.
Expected<Path> resolve_absolute(const Path& path);

// `directory` joined with one entry `name`, without doubling a trailing "/".
Path child_path(const Path& directory, std::string_view name);

// The display form of `path`: its bytes as text, lossily.
std::string display(const Path& path);

}  // namespace trove
