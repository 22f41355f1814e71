#include "tests/cpp/fixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "src/host/failure.h"

namespace trove::testing {
namespace {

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
    if (!it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
  }
}

}  // namespace

TempTree::TempTree() {
  char pattern[] = "/tmp/trove-test-XXXXXX";
  check(mkdtemp(pattern) != nullptr, "mkdtemp");
  root_ = pattern;
  check(::chmod(root_.c_str(), 0755) == 0, "chmod");
}

TempTree::~TempTree() {
  unlock(root_);
  unlock(root_);  // a second pass reaches what the first made searchable
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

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
  check(where.size() < sizeof address.sun_path, "socket path too long");
  std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  check(fd >= 0, "socket");
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  close(fd);
  check(bound == 0, "bind " + relative);
}

void TempTree::chmod(const std::string& relative, unsigned mode) const {
  check(::chmod(path(relative).c_str(), mode) == 0, "chmod " + relative);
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
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string result = check_in_child();
    ssize_t written = write(channel[1], result.data(), result.size());
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 4);
  }
  close(channel[1]);
  std::string result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
    result.append(buffer, static_cast<size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return result;
}

std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "no failure";
}

}  // namespace trove::testing
