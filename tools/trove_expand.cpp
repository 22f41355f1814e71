// trove-expand [--deps FILE] [--exclude P]... [--include P]... TEMPLATE:
// prints the expression that `trove!("TEMPLATE")` expands to, on one line,
// or the failure message the compiler would show; with patterns, that of
// `trove_filtered!("TEMPLATE", exclude = [P, ...], include = [P, ...])`,
// each P the pattern's text as the literal denotes it. It runs the same
// code as the macro, so it is how we inspect and time it. With --deps, what
// the expansion read is also written to FILE, for build systems other than
// cargo to declare as inputs.
//
// Both are written as bytes: on Windows the streams and FILE are switched to
// binary, so that no line feed becomes CR LF, and the arguments are taken
// from the wide command line (as UTF-8, and as WTF-8 where they are not
// valid UTF-16, which then fails as a non-UTF-8 argument does elsewhere).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>

#include "src/base/windows_api.h"
#include "src/base/wtf8.h"
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/failure.h"
#include "src/base/inputs.h"
#include "src/base/utf8.h"
#include "src/expand.h"
#include "src/front/pattern_argument.h"

namespace {

#if defined(_WIN32)
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

int write_some(int fd, std::string_view text) {
  constexpr size_t kMost = 1 << 30;
  return _write(fd, text.data(), static_cast<unsigned>(std::min(text.size(), kMost)));
}

int open_for_writing(const char* path) {
  std::optional<std::u16string> wide = trove::utf16_from_wtf8(path);
  if (!wide) return -1;
  std::wstring name(trove::as_wide(*wide));
  return _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

int close_file(int fd) { return _close(fd); }
#else
constexpr int kStandardOutput = STDOUT_FILENO;
constexpr int kStandardError = STDERR_FILENO;

ssize_t write_some(int fd, std::string_view text) { return write(fd, text.data(), text.size()); }

int open_for_writing(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int close_file(int fd) { return close(fd); }
#endif

constexpr const char* kUsage =
    "usage: trove-expand [--deps FILE] [--exclude PATTERN]... [--include PATTERN]... TEMPLATE\n";

// Writes all of `text`, retrying short writes; false when the stream fails.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    auto done = write_some(fd, text);
    if (done < 0) return false;
    text.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

int report_failure(const std::string& message) {
  write_all(kStandardError, message + "\n");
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
  int fd = open_for_writing(file);
  if (fd < 0)
    return report_failure(std::string("trove-expand: cannot open ") + file + ": " +
                          strerror(errno));
  bool written = write_all(fd, list);
  bool closed = close_file(fd) == 0;
  if (!written || !closed) return report_failure(std::string("trove-expand: cannot write ") + file);
  return 0;
}

// What the command line asks for; `template_text` is null where it is not
// understood.
struct Request {
  const char* deps = nullptr;
  trove::Patterns patterns;
  const char* template_text = nullptr;
};

Request read_request(int argc, char** argv) {
  Request request;
  int at = 1;
  for (; at + 1 < argc; at += 2) {
    std::string_view option = argv[at];
    if (option == "--deps" && !request.deps) {
      request.deps = argv[at + 1];
    } else if (option == "--exclude") {
      request.patterns.exclude.emplace_back(argv[at + 1]);
    } else if (option == "--include") {
      request.patterns.include.emplace_back(argv[at + 1]);
    } else {
      break;
    }
  }
  if (at + 1 == argc && trove::is_valid_utf8(argv[at])) request.template_text = argv[at];
  return request;
}

int run(int argc, char** argv) {
  Request request = read_request(argc, argv);
  const char* deps = request.deps;
  if (!request.template_text) {
    write_all(kStandardError, kUsage);
    return 2;
  }
  for (const auto* list : {&request.patterns.exclude, &request.patterns.include}) {
    for (const std::string& pattern : *list) {
      if (!trove::is_valid_utf8(pattern)) {
        write_all(kStandardError, kUsage);
        return 2;
      }
      if (std::optional<std::string> refusal = trove::pattern_refusal(pattern))
        return report_failure(*refusal);
    }
  }
  trove::Inputs inputs;
  std::string out;
  try {
    out = trove::expand_template(request.template_text, deps ? &inputs : nullptr, request.patterns);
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
  if (!write_all(kStandardOutput, out) || !write_all(kStandardOutput, "\n"))
    return report_failure("trove-expand: cannot write the output");
  return 0;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** wide_argv) {
  _setmode(kStandardOutput, _O_BINARY);
  _setmode(kStandardError, _O_BINARY);
  std::vector<std::string> args;
  std::vector<char*> argv;
  for (int i = 0; i < argc; ++i)
    args.push_back(trove::wtf8_from_utf16(trove::as_utf16(wide_argv[i])));
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
