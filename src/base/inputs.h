// What one expansion read besides the bytes that `include_bytes!` makes the
// compiler read itself: the directories it listed, the files it copied into
// the expression, and the variables its template named. A build system that
// is told these can rebuild when the tree or the environment changes.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace trove {

class Inputs {
 public:
  // A listed directory, by its resolved path: the one whose modification
  // time changes when an entry is added, removed or renamed.
  void add_directory(std::string_view path) { add(directories_, seen_directories_, path); }
  // A file whose bytes were copied into the expression, by its resolved path.
  void add_inline_file(std::string_view path) { add(inline_files_, seen_inline_files_, path); }
  // A variable that the template named, whether it was set or not.
  void add_variable(std::string_view name) { add(variables_, seen_variables_, name); }

  // Each list in the order first met, without repeats. Paths are bytes and
  // need not be UTF-8.
  const std::vector<std::string>& directories() const { return directories_; }
  const std::vector<std::string>& inline_files() const { return inline_files_; }
  const std::vector<std::string>& variables() const { return variables_; }

 private:
  static void add(std::vector<std::string>& list, std::unordered_set<std::string>& seen,
                  std::string_view item) {
    if (seen.emplace(item).second) list.emplace_back(item);
  }

  std::vector<std::string> directories_;
  std::vector<std::string> inline_files_;
  std::vector<std::string> variables_;
  std::unordered_set<std::string> seen_directories_;
  std::unordered_set<std::string> seen_inline_files_;
  std::unordered_set<std::string> seen_variables_;
};

}  // namespace trove
