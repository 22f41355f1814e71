// Fuzz target for the glob matcher. The input is a pattern, then a NUL, then
// a path, each made valid text. The check reads any pattern without harm;
// for a well-formed one, the matcher's answer must hold together with the
// question the walk asks before it lists a directory: wherever a path
// matches, no directory on the way to it may be one that "nothing below can
// match", or the walk would leave a matching file unread. A pattern without
// special characters matches exactly itself, and a pattern written out with
// every character escaped matches exactly its own text.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string pattern = trove::lossy_utf8(input.substr(0, split));
  std::string path =
      trove::lossy_utf8(split == std::string_view::npos ? "" : input.substr(split + 1));

  if (trove::find_pattern_fault(pattern)) return 0;
  bool matches = trove::pattern_matches(pattern, path);
  if (is_plain(pattern)) check(matches == (pattern == path), "a plain pattern is not itself");
  if (matches) {
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      if (slash == 0) continue;  // the root, which the walk always lists
      check(trove::pattern_may_match_below(pattern, path.substr(0, slash)),
            "a directory on the way to a match was said to hold none");
    }
  }
  std::string literal = escaped_whole(path);
  // A component that is empty, or a `\` before a "/", cannot be written so.
  if (!trove::find_pattern_fault(literal)) {
    check(trove::pattern_matches(literal, path), "an escaped text does not match itself");
  }
  return 0;
}
