// Fuzz target for the glob matcher. The input is a pattern, then a NUL, then
// a path, each made valid text. The check reads any pattern without harm;
// for a well-formed one, the matcher's answer must hold together with the
// question the walk asks before it lists a directory: wherever a path
// matches, no directory on the way to it may be one that "nothing below can
// match", or the walk would leave a matching file unread. A pattern without
// special characters matches exactly itself, and a pattern written out with
// every character escaped matches exactly its own text.
//
// The same pattern read as a filter, where it is well formed as one: for a
// file and for a directory at the path, it matches exactly where the glob it
// stands for matches (a name pattern is `**/` and the name, a trailing `/**`
// takes one component more), and the walk's question holds as above.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <utility>

#include "fuzz/fuzz_check.h"
#include "src/base/filter_pattern.h"
#include "src/base/glob.h"
#include "src/base/utf8.h"

namespace {

using trove::fuzzing::check;

bool is_plain(std::string_view pattern) {
  return pattern.find_first_of("*?[\\{") == std::string_view::npos;
}

// `text` with a `\` before every character that is not a "/", so that each
// stands for itself.
std::string escaped_whole(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t length = text[i] == '\0' ? 1 : trove::valid_sequence_length(text.substr(i));
    if (length == 0) length = 1;
    if (text[i] != '/') out += '\\';
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

// The glob that the filter `pattern` stands for, written out apart from
// the filter's matcher, and whether it is for directories only.
std::pair<std::string, bool> filter_as_glob(std::string_view pattern) {
  bool directories_only = pattern.size() > 1 && pattern.back() == '/';
  if (directories_only) pattern.remove_suffix(1);
  std::string glob;
  if (pattern.front() == '/') {
    glob = pattern.substr(1);
  } else if (pattern.find('/') == std::string_view::npos) {
    glob = "**/" + std::string(pattern);
  } else {
    glob = pattern;
  }
  if (glob.size() >= 3 && glob.compare(glob.size() - 3, 3, "/**") == 0)
    glob.insert(glob.size() - 2, "*/");
  return {glob, directories_only};
}

// A path a walk can meet: components, none of them empty.
bool is_walk_path(std::string_view path) {
  return !path.empty() && path.front() != '/' && path.back() != '/' &&
         path.find("//") == std::string_view::npos;
}

// Wherever the entry at `path` may match, every directory on the way to it
// must be one that something below may match.
template <typename MayMatchBelow>
void check_directories_on_the_way(std::string_view path, MayMatchBelow may_match_below) {
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;  // the root, which the walk always lists
    check(may_match_below(path.substr(0, slash)),
          "a directory on the way to a match was said to hold none");
  }
}

void check_as_filter(const std::string& pattern, const std::string& path) {
  if (trove::find_filter_pattern_fault(pattern) || !is_walk_path(path)) return;
  auto [glob, directories_only] = filter_as_glob(pattern);
  bool glob_matches = trove::pattern_matches(glob, path);
  for (bool is_directory : {false, true}) {
    bool matches = trove::filter_pattern_matches(pattern, path, is_directory);
    check(matches == (glob_matches && (is_directory || !directories_only)),
          "a filter does not match as the glob it stands for");
    if (!matches) continue;
    check_directories_on_the_way(path, [&](std::string_view directory) {
      return trove::filter_pattern_may_match_below(pattern, directory);
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string pattern = trove::lossy_utf8(input.substr(0, split));
  std::string path =
      trove::lossy_utf8(split == std::string_view::npos ? "" : input.substr(split + 1));

  check_as_filter(pattern, path);
  if (trove::find_pattern_fault(pattern)) return 0;
  bool matches = trove::pattern_matches(pattern, path);
  if (is_plain(pattern)) check(matches == (pattern == path), "a plain pattern is not itself");
  if (matches) {
    check_directories_on_the_way(path, [&](std::string_view directory) {
      return trove::pattern_may_match_below(pattern, directory);
    });
  }
  std::string literal = escaped_whole(path);
  // A component that is empty, or a `\` before a "/", cannot be written so.
  if (!trove::find_pattern_fault(literal)) {
    check(trove::pattern_matches(literal, path), "an escaped text does not match itself");
  }
  return 0;
}
