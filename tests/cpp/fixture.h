// Fixture trees for the tests, made in a fresh temporary directory: symbolic
// links, fifos, sockets and names that are not UTF-8 cannot live in git.
#pragma once

#include <functional>
#include <string>

namespace trove::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The absolute path of the tree's top, readable and searchable by anyone.
  const std::string& root() const { return root_; }
  // `root()` joined with `relative`.
  std::string path(const std::string& relative) const;

  void dir(const std::string& relative) const;
  void file(const std::string& relative, const std::string& contents = "") const;
  void link(const std::string& relative, const std::string& target) const;
  void fifo(const std::string& relative) const;
  void socket(const std::string& relative) const;
  void chmod(const std::string& relative, unsigned mode) const;

 private:
  std::string root_;
};

// Runs `check` in a child process as an unprivileged user (root ignores
// permission bits) and returns what it returned. Without root, the child keeps
// the current user.
std::string run_unprivileged(const std::function<std::string()>& check);

// Runs `check` in a child process, as an unprivileged user when asked, and
// returns what it returned, or "child failed".
std::string run_in_child(const std::function<std::string()>& check, bool unprivileged);

// The failure message of `action`, or "no failure".
std::string failure_of(const std::function<void()>& action);

}  // namespace trove::testing
