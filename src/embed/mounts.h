// The system's mount table, read once per walk (read_mount_table, in
// disk.h). A name that something is mounted on shows in its directory's
// listing with the type of what lies under the mount, while a status query reaches what is mounted
// there (a device node bound over a regular file, say); such names must be queried, never taken at
// the listing's word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trove {

// The names in one directory that something is mounted on.
struct MountedDirectory {
  std::string prefix;  // the directory's absolute path with a trailing "/"
  std::vector<std::string> names;
};

struct MountTable {
  // Whether the table could be read at all; if not, any name may be covered.
  bool known = false;
  // Sorted by prefix, each prefix once: a table holds a few dozen mounts,
  // looked up once per directory walked.
  std::vector<MountedDirectory> directories;
};

// The mount points in the text of a mountinfo file.
MountTable parse_mount_table(std::string_view text);

// The names covered by a mount in the directory whose absolute path and "/"
// is `prefix`, or nullptr when the table is unknown.
const std::vector<std::string>* mounted_names(const MountTable& table, const std::string& prefix);

}  // namespace trove
