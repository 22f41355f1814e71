// The text of a mountinfo file into the names that mounts cover.
#include "src/embed/mounts.h"

#include "src/base/merge_sort.h"

namespace trove {
namespace {

// The fifth field of a mountinfo line, with the octal escapes (`\040` for a
// space, and the like for tab, line feed and backslash) undone.
std::string mount_point_of(std::string_view line) {
  for (int field = 0; field < 4; ++field) {
    size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    line.remove_prefix(space + 1);
  }
  line = line.substr(0, line.find(' '));
  std::string point;
  for (size_t i = 0; i < line.size(); ++i) {
    auto octal = [&](size_t at) { return at < line.size() && line[at] >= '0' && line[at] <= '7'; };
    if (line[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      point += static_cast<char>((line[i + 1] - '0') * 64 + (line[i + 2] - '0') * 8 +
                                 (line[i + 3] - '0'));
      i += 3;
    } else {
      point += line[i];
    }
  }
  return point;
}

// By prefix, then by name: the names of one directory come out together.
bool sorts_before(const MountedDirectory& a, const MountedDirectory& b) {
  int by_prefix = a.prefix.compare(b.prefix);
  return by_prefix != 0 ? by_prefix < 0 : a.names.front() < b.names.front();
}

}  // namespace

MountTable parse_mount_table(std::string_view text) {
  // One directory per mount point first; then sorted, with the names of one
  // directory gathered under its first entry.
  std::vector<MountedDirectory> points;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string point = mount_point_of(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    size_t slash = point.rfind('/');
    if (slash == std::string::npos || slash + 1 == point.size()) continue;  // "/" itself
    points.push_back({point.substr(0, slash + 1), {point.substr(slash + 1)}});
  }
  // Positions are sorted rather than the entries, which are not cheap to move.
  std::vector<size_t> order(points.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  merge_sort(order, [&](size_t a, size_t b) { return sorts_before(points[a], points[b]); });
  MountTable table;
  table.known = true;
  for (size_t at : order) {
    MountedDirectory& point = points[at];
    if (!table.directories.empty() && table.directories.back().prefix == point.prefix) {
      table.directories.back().names.push_back(std::move(point.names.front()));
    } else {
      table.directories.push_back(std::move(point));
    }
  }
  return table;
}

const std::vector<std::string>* mounted_names(const MountTable& table, const std::string& prefix) {
  static const std::vector<std::string> kNone;
  if (!table.known) return nullptr;
  // The first directory whose prefix is not below `prefix`, by bisection.
  size_t low = 0, high = table.directories.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (table.directories[middle].prefix < prefix) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == table.directories.size() || table.directories[low].prefix != prefix) return &kNone;
  return &table.directories[low].names;
}

}  // namespace trove
