// Status queries, listings, whole-file reads and link resolution by path.
#include "src/embed/disk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include "src/base/utf8.h"
#include "src/embed/descriptor.h"

namespace trove {
namespace {

// A path with a NUL byte cannot be passed to the system; the query fails as
// the system fails an invalid name.
bool passable(const Path& path) { return path.find('\0') == Path::npos; }

// The largest file read for an inline literal. Each byte takes up to four
// characters of literal text, and the compiler keeps all source text of a
// crate, macro output included, in one map of at most 4 GiB: with 768 MiB
// even the worst literal (3 GiB) leaves a quarter of it to the rest.
constexpr off_t kMaxInlineSize = off_t{768} << 20;

Error too_large(off_t size) {
  return Error::refusal("file too large to embed inline (" + std::to_string(size) +
                        " bytes, the limit is " + std::to_string(kMaxInlineSize) + ")");
}

// The rest of the open regular file `fd`, of about `size` bytes. The size is
// only a hint: the file may grow or shrink while it is read, and growing
// past the limit is refused as being too large is.
Expected<std::string> read_contents(int fd, off_t size) {
  std::string contents;
  try {
    if (size > 0) contents.reserve(static_cast<size_t>(size) + 1);
    char chunk[1 << 16];
    for (;;) {
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Error::os(errno);
      if (got == 0) return contents;
      if (static_cast<off_t>(contents.size()) + got > kMaxInlineSize) {
        return too_large(static_cast<off_t>(contents.size()) + got);
      }
      contents.append(chunk, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    return Error::out_of_memory();
  } catch (const std::length_error&) {
    return Error::out_of_memory();
  }
}

}  // namespace

Expected<struct stat> query_status(const Path& path) {
  struct stat status;
  if (!passable(path)) return Error::os(EINVAL);
  if (stat(path.c_str(), &status) != 0) return Error::os(errno);
  return status;
}

Expected<NameList> read_sorted_names(DIR* listing) {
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
  if (int error = errno; error != 0) return Error::os(error);
  // string_view compares with memcmp, that is as unsigned bytes, whatever
  // the signedness of char.
  std::sort(list.names.begin(), list.names.end(), [&](const ListedName& a, const ListedName& b) {
    return name_in(list, a) < name_in(list, b);
  });
  return list;
}

Expected<std::string> read_file(const Path& path) {
  if (!passable(path)) return Error::os(EINVAL);
  // Without O_NONBLOCK, opening a fifo put where a file was listed would
  // wait for a writer forever; reads of a regular file ignore the flag.
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::os(errno);
  Descriptor file(fd);

  // The entry may have changed since the walk saw a regular file. A fifo or
  // a device (/dev/zero never ends) is refused before any read; reading a
  // directory fails with the system's own error.
  struct stat status;
  if (fstat(file.get(), &status) != 0) return Error::os(errno);
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return Error::refusal("not a regular file");
  }
  if (status.st_size > kMaxInlineSize) return too_large(status.st_size);
  return read_contents(file.get(), status.st_size);
}

Expected<Path> resolve_absolute(const Path& path) {
  if (!passable(path)) return Error::os(EINVAL);
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (resolved == nullptr) return Error::os(errno);
  return Path(resolved.get());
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
