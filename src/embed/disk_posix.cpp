// Status queries, whole-file reads, link resolution and the mount table on
// POSIX systems.
#if !defined(_WIN32)

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "src/embed/descriptor_posix.h"
#include "src/embed/disk.h"
#include "src/embed/inline_contents.h"
#include "src/embed/status_posix.h"

namespace trove {
namespace {

// A path with a NUL byte cannot be passed to the system; the query fails as
// the system fails an invalid name.
bool passable(const Path& path) { return path.find('\0') == Path::npos; }

// The next chunk of the open file `fd`.
Expected<size_t> read_chunk(int fd, char* chunk, size_t room) {
  for (;;) {
    ssize_t got = read(fd, chunk, room);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return Error::os(errno);
  }
}

}  // namespace

Expected<Status> query_status(const Path& path) {
  struct stat status;
  if (!passable(path)) return Error::os(EINVAL);
  if (stat(path.c_str(), &status) != 0) return Error::os(errno);
  return status_of(status);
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
  const auto size = static_cast<uint64_t>(status.st_size);
  if (size > kMaxInlineSize) return too_large(size);
  return read_contents(
      size, [&](char* chunk, size_t room) { return read_chunk(file.get(), chunk, room); });
}

Expected<Path> resolve_absolute(const Path& path) {
  if (!passable(path)) return Error::os(EINVAL);
  MallocText resolved(realpath(path.c_str(), nullptr));
  if (resolved.get() == nullptr) return Error::os(errno);
  return Path(resolved.get());
}

// realpath(path/name) takes the steps of realpath(path) and then asks whether
// the name is a link. For a name that is no link that last step succeeds,
// and gives the prefix and the name, when the result is short enough and
// every directory along the prefix can be searched; the listing's first
// query shows that for the directory itself, and readlink of the resolved
// path itself shows it for those above.
std::optional<Path> resolve_entry_prefix(const Path& path) {
  Expected<Path> absolute = resolve_absolute(path);
  if (!absolute.ok()) return std::nullopt;
  char ignored;
  if (readlink(absolute.value().c_str(), &ignored, 1) >= 0 || errno != EINVAL) return std::nullopt;
  Path prefix = std::move(absolute.value());
  if (prefix.back() != '/') prefix += '/';
  return prefix;
}

// realpath fails with a result of PATH_MAX bytes or more.
bool joins_within_limit(const Path& prefix, std::string_view name) {
  return prefix.size() + name.size() + 1 < PATH_MAX;
}

// /proc/self/mountinfo is Linux's. Where it is absent (the BSDs, macOS) the
// table is unknown, and the walk then queries every entry instead of taking
// regular files at the listing's word: slower, and exactly as correct.
MountTable read_mount_table() {
  // The file is written by the kernel as it is read: read to its end.
  Descriptor file(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return {};
  std::string text;
  char chunk[1 << 14];
  for (;;) {
    ssize_t got = read(file.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) return parse_mount_table(text);
    text.append(chunk, static_cast<size_t>(got));
  }
}

// PATH_MAX counts the terminating NUL.
const size_t kLongestPath = PATH_MAX - 1;
const char* const kPathLengthUnit = "bytes";

size_t system_length(const Path& path) { return path.size(); }

void advise_large_pages(std::string& out) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto start = reinterpret_cast<uintptr_t>(out.data());
  const uintptr_t end = start + out.capacity();
  // From the second whole large page of the buffer to the last whole one.
  const uintptr_t from = ((start + kLargePage - 1) & ~(kLargePage - 1)) + kLargePage;
  const uintptr_t to = end & ~(kLargePage - 1);
  // Advice only: where it is refused, the pages are small as before.
  if (from < to) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)out;
#endif
}

}  // namespace trove

#endif  // !_WIN32
