// Fixture trees for the tests, made in a fresh temporary directory: symbolic
// links, fifos, sockets and names that are not UTF-8 cannot live in git.
// POSIX systems: fixture_posix.cpp; Windows: fixture_win32.cpp, where paths
// are "/"-separated too ("C:/Users/.../trove-test-..."), and links, fifos
// and devices are made on the Unix side when the tests run under wine.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trove::testing {

class TempTree {
 public:
  TempTree();
  // A tree below `parent` instead of /tmp, such as /dev/shm where creating
  // many entries is much faster.
  explicit TempTree(const std::string& parent);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The absolute path of the tree's top, readable and searchable by anyone.
  const std::string& root() const { return root_; }
  // `root()` joined with `relative`.
  std::string path(const std::string& relative) const;
  // `path(relative)` as the system resolves it: the same on POSIX systems,
  // "C:\Users\...\relative" on Windows.
  std::string absolute(const std::string& relative) const;

  void dir(const std::string& relative) const;
  void file(const std::string& relative, const std::string& contents = "") const;
  // A symbolic link; `target` is "/"-separated, and on Windows it may be a
  // path of this tree.
  void link(const std::string& relative, const std::string& target) const;
  void fifo(const std::string& relative) const;
#if !defined(_WIN32)
  void socket(const std::string& relative) const;
  void chmod(const std::string& relative, unsigned mode) const;
  // Hands `relative` to the user that run_unprivileged runs as (when running
  // as root), so that a check may change its mode from there.
  void give_away(const std::string& relative) const;
#endif

 private:
  std::string root_;
#if defined(_WIN32)
  std::string absolute_root_;
#endif
};

// Sets or removes a variable of this process's environment, which programs
// it runs inherit. On Windows `value` is WTF-8, so it may hold an unpaired
// surrogate.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

#if defined(_WIN32)
// Whether the tests run under wine, which makes links on the Unix side.
bool under_wine();
#else

// Runs `check` in a child process as an unprivileged user (root ignores
// permission bits) and returns what it returned. Without root, the child keeps
// the current user.
std::string run_unprivileged(const std::function<std::string()>& check);

// Runs `check` in a child process, as an unprivileged user when asked, and
// returns what it returned, or "child failed".
std::string run_in_child(const std::function<std::string()>& check, bool unprivileged);
#endif

// The failure message of `action`, or "no failure".
std::string failure_of(const std::function<void()>& action);

// `path` as it stands in a string literal. A temporary tree's paths need no
// escape but that of a backslash, Windows' separator.
std::string escaped_backslashes(std::string path);

// Runs `work` on a thread of its own whose stack is `stack_bytes`, and
// returns what it returned.
std::string run_on_stack(size_t stack_bytes, const std::function<std::string()>& work);

// Makes `depth` nested directories named `name` below the existing directory
// `top`, and an empty file named `leaf` in the deepest one unless `leaf` is
// empty. Works through directory descriptors, so the paths inside may pass
// the system's path-length limit.
void make_deep_tree(const std::string& top, const std::string& name, int depth,
                    const std::string& leaf);

// Removes `path` and everything below it through directory descriptors,
// whatever the length of the paths inside.
void remove_tree(const std::string& path);

// How a program run ended. `signal` is nonzero when a signal ended it;
// `hung` when it was still running at the deadline and had to be killed.
struct ProgramRun {
  int exit_code = -1;
  int signal = 0;
  bool hung = false;
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program's path) with its standard output and
// error captured, killing it if it runs longer than `seconds`.
ProgramRun run_program(const std::vector<std::string>& argv, int seconds);

}  // namespace trove::testing
