// What one expansion read besides the bytes that `include_bytes!` makes the
// compiler read itself: the directories it listed, the files it copied into
// the expression, and the variables its template named. A build system that
// is told these can rebuild when the tree or the environment changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trove {

class Inputs {
 public:
  // A listed directory, by its resolved path: the one whose modification
  // time changes when an entry is added, removed or renamed.
  void add_directory(std::string_view path) { directories_.emplace_back(path); }
  // A file whose bytes were copied into the expression, by its resolved path.
  void add_inline_file(std::string_view path) { inline_files_.emplace_back(path); }
  // A variable that the template named, whether it was set or not.
  void add_variable(std::string_view name) { variables_.emplace_back(name); }

  // Each list in the order first met, without repeats. Paths are bytes and
  // need not be UTF-8. Repeats are dropped here, once, rather than looked
  // up on every add: they are few (a directory reached through two links),
  // and the lists are read once, at the end of the expansion.
  std::vector<std::string> directories() const { return first_of_each(directories_); }
  std::vector<std::string> inline_files() const { return first_of_each(inline_files_); }
  std::vector<std::string> variables() const { return first_of_each(variables_); }

 private:
  static std::vector<std::string> first_of_each(const std::vector<std::string>& list);

  std::vector<std::string> directories_;
  std::vector<std::string> inline_files_;
  std::vector<std::string> variables_;
};

}  // namespace trove
