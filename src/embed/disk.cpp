#include "src/embed/disk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "src/host/failure.h"
#include "src/utf8.h"

namespace trove {
namespace {

// A path with a NUL byte cannot be passed to the system; the query fails as
// the system fails an invalid name.
bool passable(const Path& path) { return path.find('\0') == Path::npos; }

[[noreturn]] void fail_to_read(const Path& path, const std::string& why) {
  fail("Unable to read \"" + display(path) + "\": " + why);
}

// The largest file read for an inline literal. Each byte takes up to four
// characters of literal text, and the compiler keeps all source text of a
// crate, macro output included, in one map of at most 4 GiB: with 768 MiB
// even the worst literal (3 GiB) leaves a quarter of it to the rest.
constexpr off_t kMaxInlineSize = off_t{768} << 20;

[[noreturn]] void fail_too_large(const Path& path, off_t size) {
  fail_to_read(path, "file too large to embed inline (" + std::to_string(size) +
                         " bytes, the limit is " + std::to_string(kMaxInlineSize) + ")");
}

}  // namespace

std::optional<struct stat> query_status(const Path& path) {
  struct stat status;
  if (!passable(path) || stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

Result<std::vector<Path>> read_dir(const Path& path) {
  struct stat status;
  return read_dir(path, status);
}

struct stat directory_status(const Path& path) {
  std::optional<struct stat> found = query_status(path);
  if (!found || !S_ISDIR(found->st_mode)) fail("\"" + display(path) + "\" is not a directory");
  return *found;
}

Result<std::vector<Path>> read_dir(const Path& path, struct stat& status) {
  status = directory_status(path);

  DIR* listing = opendir(path.c_str());
  if (listing == nullptr) return BoxedError::os(errno);
  Result<NameList> list = read_sorted_names(listing);
  closedir(listing);
  if (!list.ok()) return list.error();

  std::vector<Path> children;
  children.reserve(list.value().names.size());
  for (const ListedName& name : list.value().names) {
    children.push_back(child_path(path, name_in(list.value(), name)));
  }
  return children;
}

Result<NameList> read_sorted_names(DIR* listing) {
  NameList list;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    list.names.push_back({list.bytes.size(), name.size(), entry->d_type});
    list.bytes.insert(list.bytes.end(), name.data(), name.data() + name.size() + 1);
  }
  if (int error = errno; error != 0) return BoxedError::os(error);
  // string_view compares with memcmp, that is as unsigned bytes, whatever
  // the signedness of char.
  std::sort(list.names.begin(), list.names.end(), [&](const ListedName& a, const ListedName& b) {
    return name_in(list, a) < name_in(list, b);
  });
  return list;
}

std::string read_file(const Path& path) {
  if (!passable(path)) fail_to_read(path, os_error_display(EINVAL));
  // Without O_NONBLOCK, opening a fifo put where a file was listed would
  // wait for a writer forever; reads of a regular file ignore the flag.
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail_to_read(path, os_error_display(errno));

  // The entry may have changed since the walk saw a regular file. A fifo or
  // a device (/dev/zero never ends) is refused before any read; reading a
  // directory fails with the system's own error.
  struct stat status;
  if (fstat(fd, &status) != 0) {
    int error = errno;
    close(fd);
    fail_to_read(path, os_error_display(error));
  }
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    close(fd);
    fail_to_read(path, "not a regular file");
  }
  if (status.st_size > kMaxInlineSize) {
    close(fd);
    fail_too_large(path, status.st_size);
  }

  std::string contents;
  try {
    // The size is only a hint: the file may grow or shrink while it is read,
    // and growing past the limit fails as being too large did.
    if (status.st_size > 0) contents.reserve(static_cast<size_t>(status.st_size) + 1);
    char chunk[1 << 16];
    for (;;) {
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        int error = errno;
        close(fd);
        fail_to_read(path, os_error_display(error));
      }
      if (got == 0) break;
      if (static_cast<off_t>(contents.size()) + got > kMaxInlineSize) {
        close(fd);
        fail_too_large(path, static_cast<off_t>(contents.size()) + got);
      }
      contents.append(chunk, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    close(fd);
    fail_to_read(path, BoxedError::out_of_memory().display());
  } catch (const std::length_error&) {
    close(fd);
    fail_to_read(path, BoxedError::out_of_memory().display());
  }
  close(fd);
  return contents;
}

Result<Path> resolve_absolute(const Path& path) {
  if (!passable(path)) return BoxedError::os(EINVAL);
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return BoxedError::os(errno);
  Path absolute = resolved;
  free(resolved);
  return absolute;
}

Path child_path(const Path& directory, std::string_view name) {
  Path child;
  child.reserve(directory.size() + 1 + name.size());
  child = directory;
  if (child.empty() || child.back() != '/') child += '/';
  child.append(name);
  return child;
}

std::string display(const Path& path) { return lossy_utf8(path); }

}  // namespace trove
