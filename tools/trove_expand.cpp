// trove-expand TEMPLATE: prints the expression that `trove!("TEMPLATE")`
// expands to, on one line, or the failure message the compiler would show.
// It runs the same code as the macro, so it is how we inspect and time it.
#include <stdio.h>
#include <unistd.h>

#include <new>
#include <string>
#include <string_view>

#include "src/base/failure.h"
#include "src/base/utf8.h"
#include "src/expand.h"

namespace {

constexpr const char* kUsage = "usage: trove-expand TEMPLATE\n";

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !trove::is_valid_utf8(argv[1])) {
    write_all(STDERR_FILENO, kUsage);
    return 2;
  }
  std::string out;
  try {
    out = trove::expand_template(argv[1]);
  } catch (const trove::Failure& failure) {
    return report_failure(failure.message());
  } catch (const std::bad_alloc&) {
    return report_failure("out of memory");
  }
  // The line feed goes on its own: appending it could double the buffer.
  if (!write_all(STDOUT_FILENO, out) || !write_all(STDOUT_FILENO, "\n"))
    return report_failure("trove-expand: cannot write the output");
  return 0;
}
