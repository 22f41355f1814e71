// What the POSIX disk files share: a status as the walk sees it. Included
// by the POSIX implementation alone.
#pragma once

#include <sys/stat.h>

#include "src/embed/disk.h"

namespace trove {

inline EntryKind kind_of(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return EntryKind::Directory;
  if (S_ISREG(status.st_mode)) return EntryKind::RegularFile;
  return EntryKind::Neither;
}

inline Status status_of(const struct stat& status) {
  return {kind_of(status),
          {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), 0}};
}

}  // namespace trove
