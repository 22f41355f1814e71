// Listing a directory for the walk: its entries in name order, each
// classified as a status query of its whole listed path (links followed)
// would classify it, at the cost of about one query per directory rather
// than one per entry. Queries are made relative to the listing's descriptor,
// or through the whole path where the two could differ, and the descriptor
// is closed before the listing returns.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "src/base/failure.h"
#include "src/embed/disk.h"

namespace trove {

enum class EntryKind { Directory, RegularFile, Neither };

// What the walk makes of an entry whose status, links followed, is `status`.
EntryKind kind_of(const struct stat& status);

struct ListedEntry {
  std::string_view name;  // in its Listing's names; a NUL follows it
  // What a status query of the listed path, links followed, reports.
  EntryKind kind;
  // The entry is a symbolic link, or was queried through its whole path for
  // another reason: where it leads cannot be derived from its directory.
  bool may_lead_elsewhere;
  // Of what the status query reached; set for directories.
  dev_t device;
  ino_t inode;
};

struct Listing {
  NameList names;  // what the entries' names point into
  std::vector<ListedEntry> entries;
};

// The entries of the directory `path` ("." and ".." left out) in unsigned
// byte order of their names, or the error met while opening or reading it.
// `path` must already have passed as a directory. With `mount_points` (the
// names in it that something is mounted on), an entry that the listing
// reports as a regular file is taken as one without a query; without it, or
// for those names, every entry is queried.
Expected<Listing> list_entries(const Path& path, const std::vector<std::string>* mount_points);

}  // namespace trove
