// The rules every walk applies, worded once for the walk that writes the
// expression and for any other walk that must agree with it. Each rule that
// fails ends the run with its message; the first failure in walk order is
// the one reported. Patterns, where a call gives them, come first
// (entry_filter.h): no rule applies to an entry that they leave out, nor
// to anything below it.
//
//   1. The root is a directory. Its status is queried with links followed;
//      anything else fails with `"<root>" is not a directory`. A root longer
//      than the system takes reaches nothing and fails the same way, quoting
//      only its first 256 bytes (cut where a character begins), its length
//      and the system's limit.                      root_directory_identity
//   2. Every directory walked is listed. A listing that fails ends the run
//      with `Unable to read the entries in "<dir>": <error>`.   fail_unlisted
//   3. Every entry is a directory or a regular file. Anything else, or an
//      entry whose status cannot be had, fails with
//      `"<entry>" is neither a file nor a directory`.
//                                                  fail_not_file_or_directory
//   4. No directory is walked inside itself. A child directory with the
//      identity of a directory on the current walk path fails with
//      `"<child>" leads back to "<ancestor>", a directory that contains it`,
//      before it is listed.                    refuse_cycle (and fail_cycle)
//   5. Every file has an absolute path. A file whose path cannot be made
//      absolute fails with `failed to resolve "<file>": <error>`.
//                                                             fail_unresolved
//   6. A file whose absolute path is not text is embedded inline, by its
//      contents; contents that cannot be read fail with
//      `Unable to read "<file>": <error>`.        contents_or_fail (and
//                                                  fail_unreadable)
//
// Each message has its own function below, named as in the repository's
// contract/walk_rules.txt, which holds their templates for both walks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/failure.h"
#include "src/embed/disk.h"

namespace trove {

// The messages, from the display forms of what they name.
std::string not_a_directory_message(std::string_view root);                    // rule 1
std::string root_too_long_message(std::string_view root_start, size_t length,  // rule 1
                                  std::string_view unit, size_t limit);
std::string unlisted_message(std::string_view dir, std::string_view error);         // rule 2
std::string neither_file_nor_directory_message(std::string_view entry);             // rule 3
std::string leads_back_message(std::string_view child, std::string_view ancestor);  // rule 4
std::string unresolved_message(std::string_view file, std::string_view error);      // rule 5
std::string unreadable_message(std::string_view file, std::string_view error);      // rule 6

// Rule 1: the identity of the root `path`, links followed.
Identity root_directory_identity(const Path& path);

// Rule 2: the listing of the directory `path` failed.
[[noreturn]] void fail_unlisted(const Path& path, const Error& error);

// Rule 3: `child` is not a directory or a regular file, or its status cannot
// be had.
[[noreturn]] void fail_not_file_or_directory(const Path& child);

// A directory on the current walk path.
struct Ancestor {
  Identity identity;
  const Path* path;
};

using Ancestors = std::vector<Ancestor>;

// Rule 4: `child` has the identity of `ancestor`, a directory on the walk
// path.
[[noreturn]] void fail_cycle(const Path& child, const Path& ancestor);

// Rule 4: fails the run when the directory `child`, of `identity`, is on
// the walk path. Here, inline, since it runs for every directory against
// every ancestor, while the messages are compiled with the code that runs
// once (walk_rules.cpp).
inline void refuse_cycle(const Path& child, const Identity& identity, const Ancestors& ancestors) {
  for (const Ancestor& ancestor : ancestors) {
    if (ancestor.identity == identity) fail_cycle(child, *ancestor.path);
  }
}

// Rule 5: the file `path` (as listed) cannot be made absolute.
[[noreturn]] void fail_unresolved(const Path& path, const Error& error);

// Rule 6: the contents of `path` (as listed) for an inline literal.
std::string contents_or_fail(const Path& path);

// Rule 6: the contents of `path` (as listed) cannot be read.
[[noreturn]] void fail_unreadable(const Path& path, const Error& error);

}  // namespace trove
