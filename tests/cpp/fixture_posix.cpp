// The fixture on POSIX systems.
#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "src/base/failure.h"
#include "tests/cpp/fixture.h"

// Builds throwaway directory trees for tests and runs code against them in a forked child, on a
// thread with a chosen stack size, or as a separate program with a time limit. Setup calls pass
// their outcome to check, which throws with the errno text, while the removal code ignores errors
// and gets as far as it can. A TempTree owns its root from construction to destruction, and its
// methods take names relative to that root. Trees with paths past the system's length limit are
// made and removed through directory descriptors, one level at a time.
extern char** environ;

namespace trove::testing {
namespace {

// The user and group that run_in_child drops to ("nobody" on most systems).
constexpr uid_t kUnprivileged = 65534;

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Gives the owner every permission on everything below `top`, so that the
// tree can be removed whatever a test did to it.
void unlock(const std::filesystem::path& top) {
  std::error_code ignored;
  ::chmod(top.c_str(), 0755);
  for (auto it = std::filesystem::recursive_directory_iterator(
           top, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // chmod follows links, so a link is skipped; otherwise its target, perhaps outside the tree,
    // would change mode.
    if (!it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
  }
}

// Empties the directory open as `fd` and closes it; entries are removed
// relative to it, so no whole path is ever formed.
void remove_below(int fd) {
  // On success the stream owns `fd`, and closedir releases both; only a failure leaves `fd` to be
  // closed by hand.
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return;
  }
  // The names are collected before anything is removed, so that the listing is not read while its
  // directory changes.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    // With no flags this removes anything but a directory, so a failure leads on to the directory
    // steps below.
    if (unlinkat(fd, name.c_str(), 0) == 0) continue;
    fchmodat(fd, name.c_str(), 0700, 0);
    // O_NOFOLLOW keeps the recursion inside the tree if the name turns out to be a link.
    int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) remove_below(child);
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  closedir(listing);
}

// Takes over `fd` and closes it. The rewind is needed because a duplicated or inherited descriptor
// shares its offset, which stands at the end of what the child wrote.
std::string read_whole(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  return text;
}

}  // namespace

TempTree::TempTree() : TempTree("/tmp") {}

TempTree::TempTree(const std::string& parent) {
  std::string pattern = parent + "/trove-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  root_ = pattern;
  // mkdtemp makes the directory 0700; the wider mode lets the user that run_in_child drops to
  // enter it.
  check(::chmod(root_.c_str(), 0755) == 0, "chmod");
}

TempTree::~TempTree() {
  unlock(root_);
  unlock(root_);  // a second pass reaches what the first made searchable
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  // What remove_all leaves, such as a tree past the path-length limit.
  if (access(root_.c_str(), F_OK) == 0) remove_tree(root_);
}

std::string TempTree::path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

// The top is made in a directory that is no link, so its paths are their own
// absolute form.
std::string TempTree::absolute(const std::string& relative) const { return path(relative); }

void TempTree::dir(const std::string& relative) const {
  check(mkdir(path(relative).c_str(), 0755) == 0, "mkdir " + relative);
}

void TempTree::file(const std::string& relative, const std::string& contents) const {
  std::ofstream out(path(relative), std::ios::binary);
  out << contents;
  check(out.good(), "write " + relative);
}

void TempTree::link(const std::string& relative, const std::string& target) const {
  check(symlink(target.c_str(), path(relative).c_str()) == 0, "symlink " + relative);
}

void TempTree::fifo(const std::string& relative) const {
  check(mkfifo(path(relative).c_str(), 0644) == 0, "mkfifo " + relative);
}

void TempTree::socket(const std::string& relative) const {
  std::string where = path(relative);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison is strict to leave room for the terminating NUL that the memcpy below includes.
  check(where.size() < sizeof address.sun_path, "socket path too long");
  std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  check(fd >= 0, "socket");
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // The socket file that bind made stays after its descriptor is closed.
  close(fd);
  check(bound == 0, "bind " + relative);
}

void TempTree::chmod(const std::string& relative, unsigned mode) const {
  check(::chmod(path(relative).c_str(), mode) == 0, "chmod " + relative);
}

void TempTree::give_away(const std::string& relative) const {
  // Only root may give files away. For other users this does nothing, just as run_in_child then
  // keeps the current user.
  if (geteuid() != 0) return;
  check(::chown(path(relative).c_str(), kUnprivileged, kUnprivileged) == 0, "chown " + relative);
}

std::string run_unprivileged(const std::function<std::string()>& check_as_user) {
  return run_in_child(check_as_user, true);
}

std::string run_in_child(const std::function<std::string()>& check_in_child, bool unprivileged) {
  int channel[2];
  check(pipe(channel) == 0, "pipe");
  pid_t child = fork();
  check(child >= 0, "fork");
  if (child == 0) {
    close(channel[0]);
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string result = check_in_child();
    ssize_t written = write(channel[1], result.data(), result.size());
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which must not
    // run or be flushed twice.
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 4);
  }
  // While the parent holds a write end, the read loop below would never see the end of the data.
  close(channel[1]);
  std::string result;
  char buffer[4096];
  ssize_t got;
  // The pipe is drained before waitpid, since a result larger than the pipe holds would keep the
  // child blocked in write.
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
    result.append(buffer, static_cast<size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return result;
}

}  // namespace trove::testing

namespace trove::testing {

std::string run_on_stack(size_t stack_bytes, const std::function<std::string()>& work) {
  // The job lives in this frame, which is sound only because the thread is joined before the
  // function returns.
  struct Job {
    const std::function<std::string()>* work;
    std::string result;
  } job{&work, ""};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  auto run = [](void* raw) -> void* {
    auto* j = static_cast<Job*>(raw);
    j->result = (*j->work)();
    return nullptr;
  };
  int created = pthread_create(&thread, &attributes, run, &job);
  pthread_attr_destroy(&attributes);
  // pthread_create returns its error instead of setting errno, where check looks for it.
  errno = created;
  check(created == 0, "pthread_create");
  pthread_join(thread, nullptr);
  return job.result;
}

void make_deep_tree(const std::string& top, const std::string& name, int depth,
                    const std::string& leaf) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(fd >= 0, "open " + top);
  for (int level = 0; level < depth; ++level) {
    check(mkdirat(fd, name.c_str(), 0755) == 0, "mkdirat " + name);
    int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The parent is closed as soon as its child is open, so the number of open descriptors does
    // not grow with `depth`.
    close(fd);
    check(child >= 0, "openat " + name);
    fd = child;
  }
  if (!leaf.empty()) {
    int file = openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    check(file >= 0, "create " + leaf);
    close(file);
  }
  close(fd);
}

void remove_tree(const std::string& path) {
  ::chmod(path.c_str(), 0700);
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) remove_below(fd);
  rmdir(path.c_str());
}

ProgramRun run_program(const std::vector<std::string>& argv, int seconds) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Files rather than pipes: neither stream can fill up while the other is
  // waited on, and nothing needs polling.
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  check(out != nullptr && err != nullptr, "tmpfile");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
  pid_t pid;
  // posix_spawn does not search PATH, so argv[0] must be a path. Passing environ lets the child
  // see what set_env changed.
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  check(spawned == 0, "posix_spawn " + argv[0]);

  ProgramRun run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  // WNOHANG gives 0 while the child runs; any other result ends the loop, with `status` filled in
  // if the child was reaped.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.hung = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(1000);
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  // The SIGKILL sent above is reported as `hung`, not as a signal of the program's own.
  if (WIFSIGNALED(status) && !run.hung) run.signal = WTERMSIG(status);
  // read_whole closes what it is given, so it gets a duplicate and fclose still closes the
  // original.
  run.out = read_whole(dup(fileno(out)));
  run.err = read_whole(dup(fileno(err)));
  fclose(out);
  fclose(err);
  return run;
}

}  // namespace trove::testing

namespace trove::testing {

void set_env(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) { unsetenv(name.c_str()); }

}  // namespace trove::testing

#endif  // !_WIN32
