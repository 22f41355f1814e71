// trove-expand [--deps FILE] TEMPLATE: prints the expression that
// `trove!("TEMPLATE")` expands to, on one line, or the failure message the
// compiler would show. It runs the same code as the macro, so it is how we
// inspect and time it. With --deps, what the expansion read is also written
// to FILE, for build systems other than cargo to declare as inputs.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/failure.h"
#include "src/base/inputs.h"
#include "src/base/utf8.h"
#include "src/expand.h"

namespace {

constexpr const char* kUsage = "usage: trove-expand [--deps FILE] TEMPLATE\n";

// Writes all of `text`, retrying short writes; false when the stream fails.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t done = write(fd, text.data(), text.size());
    if (done < 0) return false;
    text.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

int report_failure(const std::string& message) {
  write_all(STDERR_FILENO, message + "\n");
  return 1;
}

// One line per input, `dir PATH`, `file PATH` or `env NAME`, the bytes of
// each as they are. A line feed inside a path would end its line early, so
// such a path makes the list fail rather than come out wrong.
bool append_lines(std::string& list, std::string_view kind, const std::vector<std::string>& items,
                  std::string& failure) {
  for (const std::string& item : items) {
    if (item.find('\n') != std::string::npos) {
      failure = "trove-expand: cannot list an input whose path holds a line feed: " +
                trove::lossy_utf8(item);
      return false;
    }
    list.append(kind).append(" ").append(item).append("\n");
  }
  return true;
}

int write_deps(const char* file, const trove::Inputs& inputs) {
  std::string list, failure;
  if (!append_lines(list, "dir", inputs.directories(), failure) ||
      !append_lines(list, "file", inputs.inline_files(), failure) ||
      !append_lines(list, "env", inputs.variables(), failure))
    return report_failure(failure);
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return report_failure(std::string("trove-expand: cannot open ") + file + ": " +
                          strerror(errno));
  bool written = write_all(fd, list);
  bool closed = close(fd) == 0;
  if (!written || !closed) return report_failure(std::string("trove-expand: cannot write ") + file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* deps = nullptr;
  if (argc == 4 && std::string_view(argv[1]) == "--deps") {
    deps = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 2 || !trove::is_valid_utf8(argv[1])) {
    write_all(STDERR_FILENO, kUsage);
    return 2;
  }
  trove::Inputs inputs;
  std::string out;
  try {
    out = trove::expand_template(argv[1], deps ? &inputs : nullptr);
  } catch (const trove::Failure& failure) {
    return report_failure(failure.message());
  } catch (const std::bad_alloc&) {
    return report_failure("out of memory");
  }
  if (deps) {
    int failed = write_deps(deps, inputs);
    if (failed) return failed;
  }
  // The line feed goes on its own: appending it could double the buffer.
  if (!write_all(STDOUT_FILENO, out) || !write_all(STDOUT_FILENO, "\n"))
    return report_failure("trove-expand: cannot write the output");
  return 0;
}
