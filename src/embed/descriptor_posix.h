// Handles that close themselves, so that no path out of a function, a
// failure included, leaves a descriptor or a listing open. POSIX only.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>

namespace trove {

// An open file descriptor, closed when it goes out of scope; -1 holds none.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

struct CloseListing {
  void operator()(DIR* listing) const { closedir(listing); }
};

// An open directory listing, closed when it goes out of scope.
using OpenListing = std::unique_ptr<DIR, CloseListing>;

}  // namespace trove
