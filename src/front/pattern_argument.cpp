// Reading the path and the pattern lists out of the argument.
#include "src/front/pattern_argument.h"

#include <vector>

#include "src/base/escape.h"
#include "src/base/failure.h"
#include "src/base/filter_pattern.h"
#include "src/front/argument.h"
#include "src/front/string_literal.h"

namespace trove {
namespace {

constexpr const char* kPathMessage =
    "This macro only accepts a plain string literal path first, then `exclude = [...]` and "
    "`include = [...]`";
constexpr const char* kCommaMessage = "This macro only accepts `,` between its arguments";
constexpr const char* kKeyMessage =
    "This macro only accepts `exclude = [...]` and `include = [...]` after the path";
constexpr const char* kPatternCommaMessage = "This macro only accepts `,` between the patterns";

// Walks the argument as a flat preorder array, in which a group is followed directly by the trees
// inside it. Positions are indices into that array, and each step moves by `after`, so `read` sees
// top-level trees only and `read_list` alone goes inside a group. Those indices are also what
// `fail_at` reports as the tree at fault.
class PatternReader {
 public:
  explicit PatternReader(const NestedArgument& argument) : trees_(argument) {}

  PatternArgument read() {
    if (trees_.empty()) fail(kPathMessage);
    const NestedTree& path = trees_.front();
    // The test that unwrap_string_literal makes, to word the refusal here.
    bool plain = path.kind == TreeKind::Literal && path.text.size() >= 2 &&
                 path.text.front() == '"' && path.text.back() == '"';
    if (!plain) fail_at(0, kPathMessage);
    PatternArgument result{unwrap_string_literal(path.text), {}};
    size_t at = after(0);
    bool seen_exclude = false;
    bool seen_include = false;
    while (at < trees_.size()) {
      if (!is_punct(at, ',')) fail_at(at, kCommaMessage);
      at = after(at);
      // Only one trailing comma passes: in `"p",,` the second comma is taken as a key and refused
      // below.
      if (at == trees_.size()) break;  // a trailing comma
      const NestedTree& key = trees_[at];
      bool exclude = key.text == "exclude";
      if (key.kind != TreeKind::Ident || (!exclude && key.text != "include"))
        fail_at(at, kKeyMessage);
      // The check above leaves `include` as the only other key, so `!exclude` is enough to choose
      // it here.
      bool& seen = exclude ? seen_exclude : seen_include;
      if (seen) fail_at(at, "This macro only accepts `" + key.text + "` once");
      seen = true;
      at = read_list(at, exclude ? result.patterns.exclude : result.patterns.include);
    }
    return result;
  }

 private:
  // The index of the tree after `at` and everything inside it.
  size_t after(size_t at) const { return at + 1 + trees_[at].inner; }

  // False past the end, so callers may pass an index that equals the size.
  bool is_punct(size_t at, char c) const {
    return at < trees_.size() && trees_[at].kind == TreeKind::Punct &&
           trees_[at].text == std::string_view(&c, 1);
  }

  // Reads `= [...]` after the key at `key` into `patterns`; the index after it.
  size_t read_list(size_t key, std::vector<std::string>& patterns) const {
    const std::string& name = trees_[key].text;
    size_t equals = after(key);
    // With nothing after the key there is no tree to blame, so the fault falls on the key itself.
    if (!is_punct(equals, '=')) {
      fail_at(equals < trees_.size() ? equals : key,
              "This macro only accepts `=` after `" + name + "`");
    }
    size_t list = after(equals);
    if (list >= trees_.size() || trees_[list].kind != TreeKind::Group || trees_[list].text != "[") {
      fail_at(list < trees_.size() ? list : equals,
              "This macro only accepts a list of string literals, `[\"...\", ...]`, after `" +
                  name + " =`");
    }
    // For `"p", exclude = ["a", "b"]` the group is tree 4 with 3 inside, so `end` is 8 and the
    // patterns are trees 5 and 7.
    size_t end = after(list);
    // An empty list never enters the loop, and a trailing comma brings `at` to `end` and leaves
    // it.
    for (size_t at = list + 1; at < end;) {
      patterns.push_back(read_pattern(at, name));
      at = after(at);
      if (at == end) break;
      if (!is_punct(at, ',')) fail_at(at, kPatternCommaMessage);
      at = after(at);
    }
    return end;
  }

  std::string read_pattern(size_t at, const std::string& list_name) const {
    const NestedTree& tree = trees_[at];
    std::optional<std::string> pattern;
    if (tree.kind == TreeKind::Literal) pattern = decode_string_literal(tree.text);
    // A tree that is no literal and a literal that does not decode share this refusal.
    if (!pattern) {
      fail_at(at,
              "This macro only accepts plain string literals in the list of `" + list_name + "`");
    }
    // Checked after decoding, so a reported byte position counts in the pattern's value, not in
    // its source text.
    if (std::optional<std::string> refusal = pattern_refusal(*pattern)) fail_at(at, *refusal);
    return std::move(*pattern);
  }

  // Borrowed: the argument must outlive the reader.
  const NestedArgument& trees_;
};

}  // namespace

PatternArgument take_pattern_argument(const NestedArgument& argument) {
  return PatternReader(argument).read();
}

std::optional<std::string> pattern_refusal(std::string_view pattern) {
  std::optional<PatternFault> fault = find_filter_pattern_fault(pattern);
  if (!fault) return std::nullopt;
  return "The pattern " + quote_text(pattern) + " is malformed: " + fault->describe();
}

}  // namespace trove
