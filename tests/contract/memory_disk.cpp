// The seam's functions on the disk of memory_disk.h.
#include "tests/contract/memory_disk.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "src/embed/disk.h"

namespace trove {
namespace {

// What one path of the disk holds. The id serves as the entry's identity, so a file reached
// through a link and the same file reached directly report the same one.
struct Node {
  enum class Kind { Directory, File, Link, Special } kind;
  std::string data;  // a file's contents, a link's target
  uint64_t id;
  // Stops only the listing, with EACCES: resolving a path through this directory still works.
  bool unlisted = false;
};

// Every entry, by its absolute path without links; "/" is the root's.
std::map<Path, Node>& nodes() {
  static std::map<Path, Node> all{{"/", {Node::Kind::Directory, "", 1}}};
  return all;
}

// The first call returns 2, since 1 belongs to the initial root. The count goes on across
// clear_memory_disk, so no id is used twice.
uint64_t next_id() {
  static uint64_t id = 1;
  return ++id;
}

// `/a/b` gives `/a`, and both `/a` and `/` give `/`, which is why `..` at the root stays there.
Path parent_of(const Path& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == Path::npos ? "/" : path.substr(0, slash);
}

// Adding a path again replaces its node, with a new id and listing allowed again. The path becomes
// the map's key as it stands, so it must be absolute, with no links, dots or trailing slash in it.
void add(const Path& path, Node::Kind kind, const std::string& data) {
  // The root is its own parent, so without the first test adding `/` to the emptied map would
  // recurse forever.
  if (path != "/" && !nodes().count(parent_of(path))) {
    add(parent_of(path), Node::Kind::Directory, "");
  }
  nodes()[path] = {kind, data, next_id()};
}

// The components of `path` in front of `pending`, in their order.
void push_components(std::deque<std::string>& pending, const Path& path) {
  std::deque<std::string> components;
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == Path::npos) slash = path.size();
    // Empty components are dropped, so `//a/` gives just `a`.
    if (slash > at) components.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  pending.insert(pending.begin(), components.begin(), components.end());
}

// The path of what `path` reaches, every link followed (the last one too
// when `follow_last`), or the error a system would give.
Expected<Path> resolve(const Path& path, bool follow_last = true) {
  if (path.empty() || path[0] != '/') return Error::os(ENOENT);
  std::deque<std::string> pending;
  push_components(pending, path);
  Path current = "/";
  int links = 0;
  while (!pending.empty()) {
    std::string component = std::move(pending.front());
    pending.pop_front();
    if (component == ".") continue;
    if (component == "..") {
      // `current` has its links already resolved, so `..` after a link leads to the parent of the
      // link's target, not of the link.
      current = parent_of(current);
      continue;
    }
    Path next = current == "/" ? "/" + component : current + "/" + component;
    auto found = nodes().find(next);
    if (found == nodes().end()) return Error::os(ENOENT);
    const Node& node = found->second;
    // A link in the middle of the path is followed even when `follow_last` is false, because
    // components are still pending behind it.
    if (node.kind == Node::Kind::Link && (follow_last || !pending.empty())) {
      // Forty links may be followed and the 41st is an error, which is what ends a link that leads
      // to itself.
      if (++links > 40) return Error::os(ELOOP);
      // For a relative target `current` is still the link's directory, as `next` was not taken
      // over. With `/a/l` pointing to `../b`, the path `/a/l/c` leaves `..`, `b`, `c` pending at
      // `/a` and ends at `/b/c`.
      if (!node.data.empty() && node.data[0] == '/') current = "/";
      push_components(pending, node.data);
      continue;
    }
    if (!pending.empty() && node.kind != Node::Kind::Directory) return Error::os(ENOTDIR);
    current = std::move(next);
  }
  return current;
}

EntryKind kind_of(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Directory:
      return EntryKind::Directory;
    case Node::Kind::File:
      return EntryKind::RegularFile;
    default:
      return EntryKind::Neither;
  }
}

// The names of the directory `path` in byte order (the map's), or its
// error.
Expected<std::vector<std::string>> names_of(const Path& path) {
  Expected<Path> resolved = resolve(path);
  if (!resolved.ok()) return resolved.error();
  const Node& directory = nodes().at(resolved.value());
  if (directory.kind != Node::Kind::Directory) return Error::os(ENOTDIR);
  if (directory.unlisted) return Error::os(EACCES);
  const Path prefix = resolved.value() == "/" ? "/" : resolved.value() + "/";
  std::vector<std::string> names;
  // Keys that share the prefix stand together in the map, so the scan can stop at the first one
  // without it. Starting past the prefix itself keeps the root's own key `/` out of its listing.
  for (auto it = nodes().upper_bound(prefix);
       it != nodes().end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    std::string name = it->first.substr(prefix.size());
    // A slash in the remainder means an entry further down, not a direct child.
    if (name.find('/') == std::string::npos) names.push_back(std::move(name));
  }
  return names;
}

NameList name_list(const std::vector<std::string>& names) {
  NameList list;
  for (const std::string& name : names) {
    // The offset is taken before the name's bytes go in, and the length leaves out the closing
    // NUL: `a` and `bc` become {0, 1} and {2, 2}.
    list.names.push_back({list.bytes.size(), name.size()});
    list.bytes.insert(list.bytes.end(), name.begin(), name.end());
    list.bytes.push_back('\0');
  }
  return list;
}

}  // namespace

Expected<Status> query_status(const Path& path) {
  Expected<Path> resolved = resolve(path);
  if (!resolved.ok()) return resolved.error();
  const Node& node = nodes().at(resolved.value());
  return Status{kind_of(node), Identity{1, node.id, 0}};
}

Expected<NameList> read_sorted_names(const Path& path) {
  Expected<std::vector<std::string>> names = names_of(path);
  if (!names.ok()) return names.error();
  return name_list(names.value());
}

Expected<Listing> list_entries(const Path& path, const std::vector<std::string>* /*mount_points*/) {
  Expected<std::vector<std::string>> names = names_of(path);
  if (!names.ok()) return names.error();
  Listing listing{name_list(names.value()), {}};
  for (const ListedName& listed : listing.names.names) {
    std::string_view name = name_in(listing.names, listed);
    const Path child = child_path(path, name);
    // The child is resolved twice: unfollowed to see whether it is a link, then followed for its
    // kind and identity. A dangling link therefore stays in the listing as a link of kind Neither
    // with a default identity.
    Expected<Path> unfollowed = resolve(child, false);
    const bool is_link = unfollowed.ok() && nodes().at(unfollowed.value()).kind == Node::Kind::Link;
    Expected<Status> status = query_status(child);
    ListedEntry entry{name, status.ok() ? status.value().kind : EntryKind::Neither, is_link,
                      status.ok() ? status.value().identity : Identity{}};
    listing.entries.push_back(entry);
  }
  return listing;
}

Expected<Path> resolve_absolute(const Path& path) { return resolve(path); }

std::optional<Path> resolve_entry_prefix(const Path& path) {
  Expected<Path> resolved = resolve(path);
  if (!resolved.ok()) return std::nullopt;
  // The root already ends in a slash, and adding another would give `//`.
  return resolved.value() == "/" ? "/" : resolved.value() + "/";
}

const size_t kLongestPath = 4095;
const char* const kPathLengthUnit = "bytes";

bool joins_within_limit(const Path& prefix, std::string_view name) {
  // The comparison is strict: 4094 bytes together pass, 4095 do not.
  return prefix.size() + name.size() < kLongestPath;
}

MountTable read_mount_table() { return {}; }

Expected<std::string> read_file(const Path& path) {
  Expected<Path> resolved = resolve(path);
  if (!resolved.ok()) return resolved.error();
  const Node& node = nodes().at(resolved.value());
  if (node.kind == Node::Kind::Directory) return Error::os(EISDIR);
  if (node.kind != Node::Kind::File) return Error::refusal("not a regular file");
  return node.data;
}

size_t system_length(const Path& path) { return path.size(); }

void advise_large_pages(std::string& /*out*/) {}

namespace testing {

void clear_memory_disk() {
  // The root must be put back at once, since resolving `/` yields that path without a lookup and
  // callers then fetch its node with at().
  nodes().clear();
  add("/", Node::Kind::Directory, "");
}

void add_memory_directory(const std::string& path) { add(path, Node::Kind::Directory, ""); }

void add_memory_file(const std::string& path, const std::string& contents) {
  add(path, Node::Kind::File, contents);
}

void add_memory_link(const std::string& path, const std::string& target) {
  add(path, Node::Kind::Link, target);
}

void add_memory_special(const std::string& path) { add(path, Node::Kind::Special, ""); }

bool make_memory_directory_unlisted(const std::string& path) {
  // The path is looked up as a key without following links, so a link to a directory gives false.
  auto found = nodes().find(path);
  if (found == nodes().end() || found->second.kind != Node::Kind::Directory) return false;
  found->second.unlisted = true;
  return true;
}

}  // namespace testing
}  // namespace trove
