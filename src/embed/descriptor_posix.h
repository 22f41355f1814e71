// Handles that close themselves, so that no path out of a function, a
// failure included, leaves a descriptor, a listing or a malloc result open.
// POSIX only.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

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

// An open directory listing, closed when it goes out of scope; nullptr
// holds none.
class OpenListing {
 public:
  explicit OpenListing(DIR* listing) : listing_(listing) {}
  ~OpenListing() {
    if (listing_ != nullptr) closedir(listing_);
  }
  OpenListing(const OpenListing&) = delete;
  OpenListing& operator=(const OpenListing&) = delete;

  DIR* get() const { return listing_; }

 private:
  DIR* listing_;
};

// Memory from malloc, such as realpath's result, freed when it goes out of
// scope.
class MallocText {
 public:
  explicit MallocText(char* text) : text_(text) {}
  ~MallocText() { free(text_); }
  MallocText(const MallocText&) = delete;
  MallocText& operator=(const MallocText&) = delete;

  const char* get() const { return text_; }

 private:
  char* text_;
};

}  // namespace trove
