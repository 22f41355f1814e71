// Component-wise comparison of a path with the root it lies below.
#include "tests/cpp/reference/relative_text.h"

#include <algorithm>
#include <vector>

#include "src/base/failure.h"
#include "src/base/utf8.h"

namespace trove::reference {
namespace {

enum class Kind { Root, Current, Parent, Normal };

struct Component {
  Kind kind;
  std::string_view bytes;  // the piece as it stands in the path
  size_t end;              // offset just past the piece
};

// Splits `path` into components: a leading "/" is the root, a leading "." the
// current directory, ".." a parent; empty and other "." pieces are skipped.
std::vector<Component> components_of(std::string_view path) {
  std::vector<Component> parts;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    parts.push_back({Kind::Root, path.substr(0, 1), 1});
    i = 1;
  } else if (path == "." || path.substr(0, 2) == "./") {
    parts.push_back({Kind::Current, path.substr(0, 1), 1});
    i = 1;
  }
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    size_t end = slash == std::string_view::npos ? path.size() : slash;
    std::string_view piece = path.substr(i, end - i);
    if (piece == "..") {
      parts.push_back({Kind::Parent, piece, end});
    } else if (!piece.empty() && piece != ".") {
      parts.push_back({Kind::Normal, piece, end});
    }
    i = end + 1;
  }
  return parts;
}

bool same(const Component& a, const Component& b) {
  return a.kind == b.kind && (a.kind != Kind::Normal || a.bytes == b.bytes);
}

// Whether `text` begins with a separator or with a "." piece.
bool starts_with_skippable(std::string_view text) {
  return text.substr(0, 1) == "/" || text == "." || text.substr(0, 2) == "./";
}

// Whether `text` ends with a separator or with a "." piece.
bool ends_with_skippable(std::string_view text) {
  return (!text.empty() && text.back() == '/') || text == "." ||
         (text.size() >= 2 && text.substr(text.size() - 2) == "/.");
}

// `text` less separators and "." pieces at both ends, one byte at a time.
std::string_view trim_pieces(std::string_view text) {
  while (starts_with_skippable(text)) text.remove_prefix(1);
  while (ends_with_skippable(text)) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string relative_text(const Path& root, const Path& path) {
  std::vector<Component> root_parts = components_of(root);
  std::vector<Component> path_parts = components_of(path);
  if (root_parts.size() > path_parts.size() ||
      !std::equal(root_parts.begin(), root_parts.end(), path_parts.begin(), same)) {
    fail(
        "Should only ever be called using paths inside the root path: "
        "StripPrefixError(())");
  }
  std::string_view rest = path;
  if (!root_parts.empty()) rest.remove_prefix(path_parts[root_parts.size() - 1].end);
  std::string text = lossy_utf8(trim_pieces(rest));
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace trove::reference
