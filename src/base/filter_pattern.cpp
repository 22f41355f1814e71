// The filters' patterns: each call reads the pattern's anchor and its
// trailing "/" afresh, which costs two byte tests and a search for "/",
// and hands what is left to the glob matcher.
#include "src/base/filter_pattern.h"

#include <algorithm>

namespace trove {
namespace filter_matching {

// A well-formed filter pattern taken apart.
struct Parts {
  std::string_view glob;  // matched against the name alone, or the whole path when anchored
  bool anchored;
  bool directories_only;
};

Parts parts_of(std::string_view pattern) {
  Parts parts{pattern, false, false};
  if (parts.glob.size() > 1 && parts.glob.back() == '/') {
    parts.directories_only = true;
    parts.glob.remove_suffix(1);
  }
  if (!parts.glob.empty() && parts.glob.front() == '/') {
    parts.anchored = true;
    parts.glob.remove_prefix(1);
  }
  // No "/" can stand inside a class, a group or an escape of a well-formed
  // pattern, so any one left separates components.
  parts.anchored = parts.anchored || parts.glob.find('/') != std::string_view::npos;
  return parts;
}

std::string_view name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether `path` lies strictly inside a directory whose path matches the
// glob `outer`: a path that some shorter part of it, cut at a "/", matches,
// or any path where `outer` is `**` components alone, which match the root.
bool strictly_inside(std::string_view outer, std::string_view path) {
  bool only_any = true;
  for (size_t start = 0; only_any && start <= outer.size();) {
    size_t slash = std::min(outer.find('/', start), outer.size());
    only_any = outer.substr(start, slash - start) == "**";
    start = slash + 1;
  }
  if (only_any) return true;
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (pattern_matches(outer, path.substr(0, slash))) return true;
  }
  return false;
}

}  // namespace filter_matching

std::optional<PatternFault> find_filter_pattern_fault(std::string_view pattern) {
  using Kind = PatternFault::Kind;
  if (std::optional<PatternFault> fault = find_pattern_fault(pattern)) return fault;
  if (pattern.empty()) return PatternFault{Kind::EmptyPattern, 0};
  if (pattern == "/") return PatternFault{Kind::NoName, 0};
  if (pattern.front() == '!') return PatternFault{Kind::Negation, 0};
  size_t begin = pattern.front() == '/' ? 1 : 0;
  size_t end = pattern.back() == '/' ? pattern.size() - 1 : pattern.size();
  // Each component of what the anchor and the trailing "/" leave; an empty
  // one starts at the "/" that follows another.
  for (size_t start = begin;;) {
    size_t slash = pattern.find('/', start);
    if (slash == std::string_view::npos || slash > end) slash = end;
    std::string_view component = pattern.substr(start, slash - start);
    if (component.empty()) return PatternFault{Kind::EmptyComponent, start};
    if (component == "." || component == "..") return PatternFault{Kind::DotComponent, start};
    if (slash >= end) return std::nullopt;
    start = slash + 1;
  }
}

bool filter_pattern_matches(std::string_view pattern, std::string_view path, bool is_directory) {
  using namespace filter_matching;
  Parts parts = parts_of(pattern);
  if (parts.directories_only && !is_directory) return false;
  if (!parts.anchored) return pattern_matches(parts.glob, name_of(path));
  constexpr std::string_view kInside = "/**";
  if (parts.glob.size() > kInside.size() &&
      parts.glob.substr(parts.glob.size() - kInside.size()) == kInside) {
    return strictly_inside(parts.glob.substr(0, parts.glob.size() - kInside.size()), path);
  }
  return pattern_matches(parts.glob, path);
}

bool filter_pattern_may_match_below(std::string_view pattern, std::string_view directory) {
  using namespace filter_matching;
  Parts parts = parts_of(pattern);
  // A name may turn up at any depth. An anchored pattern matches no more
  // than its glob does, trailing `/**` included, so the glob's answer holds.
  return !parts.anchored || pattern_may_match_below(parts.glob, directory);
}

}  // namespace trove
