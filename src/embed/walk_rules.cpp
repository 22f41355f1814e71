// The walk's rules and their failure messages, numbered as in the header:
// what runs once per walk or on a failure, compiled with the code that runs
// once (the cycle check that runs for every directory is in the header).
#include "src/embed/walk_rules.h"

#include <string>
#include <utility>

namespace trove {
namespace {

// How much of a root too long for the system a message quotes. A template
// can make a root of many megabytes, and the compiler fails to hold a
// message of that size, aborting instead of reporting it.
constexpr size_t kQuotedRootPrefix = 256;

[[noreturn]] void fail_root_too_long(const Path& path) {
  size_t cut = kQuotedRootPrefix;
  // The root is text: cut it where a character begins.
  while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) --cut;
  fail(root_too_long_message(display(path.substr(0, cut)), system_length(path), kPathLengthUnit,
                             kLongestPath));
}

// `text` between double quotes.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.append(text) += '"';
  return out;
}

}  // namespace

std::string not_a_directory_message(std::string_view root) {
  return quoted(root) + " is not a directory";
}

std::string root_too_long_message(std::string_view root_start, size_t length, std::string_view unit,
                                  size_t limit) {
  std::string out = quoted(std::string(root_start) + "...");
  out += " is not a directory: its path is " + std::to_string(length) + " ";
  out.append(unit) += " long, and the system takes at most " + std::to_string(limit);
  return out;
}

std::string unlisted_message(std::string_view dir, std::string_view error) {
  std::string out = "Unable to read the entries in " + quoted(dir) + ": ";
  return out.append(error);
}

std::string neither_file_nor_directory_message(std::string_view entry) {
  return quoted(entry) + " is neither a file nor a directory";
}

std::string leads_back_message(std::string_view child, std::string_view ancestor) {
  return quoted(child) + " leads back to " + quoted(ancestor) + ", a directory that contains it";
}

std::string unresolved_message(std::string_view file, std::string_view error) {
  std::string out = "failed to resolve " + quoted(file) + ": ";
  return out.append(error);
}

std::string unreadable_message(std::string_view file, std::string_view error) {
  std::string out = "Unable to read " + quoted(file) + ": ";
  return out.append(error);
}

// Rule 1.
Identity root_directory_identity(const Path& path) {
  // No path longer than the system takes reaches anything, so such a root
  // fails here as the status query would, only quoting less of it.
  if (system_length(path) > kLongestPath) fail_root_too_long(path);
  Expected<Status> status = query_status(path);
  if (!status.ok() || status.value().kind != EntryKind::Directory) {
    fail(not_a_directory_message(display(path)));
  }
  return status.value().identity;
}

// Rule 2.
void fail_unlisted(const Path& path, const Error& error) {
  fail(unlisted_message(display(path), error.display()));
}

// Rule 3.
void fail_not_file_or_directory(const Path& child) {
  fail(neither_file_nor_directory_message(display(child)));
}

// Rule 4.
void fail_cycle(const Path& child, const Path& ancestor) {
  fail(leads_back_message(display(child), display(ancestor)));
}

// Rule 5.
void fail_unresolved(const Path& path, const Error& error) {
  fail(unresolved_message(display(path), error.display()));
}

// Rule 6.
std::string contents_or_fail(const Path& path) {
  Expected<std::string> contents = read_file(path);
  if (!contents.ok()) fail_unreadable(path, contents.error());
  return std::move(contents.value());
}

void fail_unreadable(const Path& path, const Error& error) {
  fail(unreadable_message(display(path), error.display()));
}

}  // namespace trove
