// A disk held in memory, standing in for the system's behind the seam of
// src/embed/disk.h: the contract's program links it in place of the POSIX
// and Win32 sides, so the walk it runs is the production walk, and a tree
// with links, special files and unreadable directories behaves alike on
// every platform, without root and without making links on Windows.
//
// Paths are absolute, "/"-separated; "/" is always a directory.
#pragma once

#include <string>

namespace trove::testing {

// Forgets every entry but "/".
void clear_memory_disk();

// Each adds one entry at the absolute `path`, making the directories above
// it that are not there yet.
void add_memory_directory(const std::string& path);
void add_memory_file(const std::string& path, const std::string& contents);
// A symbolic link, whose `target` is read as the system reads one: from the
// link's directory, or from "/" when it starts with "/".
void add_memory_link(const std::string& path, const std::string& target);
// Neither a directory nor a regular file (a fifo, a socket, a device).
void add_memory_special(const std::string& path);

// The directory at `path`, added before, now fails to be listed, as an
// unreadable one does; false when there is no directory at `path`.
bool make_memory_directory_unlisted(const std::string& path);

}  // namespace trove::testing
