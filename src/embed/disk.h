// The walk's contact with the disk: listing a directory, reading a file,
// status queries and link resolution. Paths are byte strings used exactly as
// given; nothing here caches, and no handle outlives the call that opened it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/error.h"

namespace trove {

// An operating-system path: bytes, not necessarily UTF-8, "/"-separated.
using Path = std::string;

// The sorted child paths of `path` ("." and ".." left out), or the error met
// while listing; fails the run when `path` is not a directory.
Result<std::vector<Path>> read_dir(const Path& path);

// As read_dir, also giving the status by which `path` passed as a directory.
Result<std::vector<Path>> read_dir(const Path& path, struct stat& status);

// The status of `path` with symbolic links followed; fails the run, as
// read_dir does, when `path` is not a directory.
struct stat directory_status(const Path& path);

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
Result<NameList> read_sorted_names(DIR* listing);

// The whole contents of `path`; fails the run when it cannot be read.
std::string read_file(const Path& path);

// The status of `path` with symbolic links followed, or nothing on any error.
std::optional<struct stat> query_status(const Path& path);

// `path` made absolute with every symbolic link resolved, or the error number.
Result<Path> resolve_absolute(const Path& path);

// `directory` joined with one entry `name`, without doubling a trailing "/".
Path child_path(const Path& directory, std::string_view name);

// The display form of `path`: its bytes as text, lossily.
std::string display(const Path& path);

}  // namespace trove
