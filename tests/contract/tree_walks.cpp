/*
 * Turns the lines of a contract into trees with walks, then checks what expand_dir gives for each
 * walk. read_trees groups the lines, and expect_walks runs each walk with its patterns and reduces
 * the returned expression, or the Failure thrown, to the same textual lines the contract holds, so
 * the two can be compared. The trees keep pointers into the vector given to read_trees, so that
 * vector must outlive them unchanged.
 */
#include "tests/contract/tree_walks.h"

#include <gtest/gtest.h>

#include <optional>

#include "src/base/failure.h"
#include "src/embed/walk.h"
#include "tests/cpp/rust_literal.h"

namespace trove::testing {
namespace {

// The patterns of a `walk` line; false where a field is neither.
bool read_patterns(const ContractLine& line, Patterns& patterns) {
  for (size_t i = 1; i + 1 < line.fields.size(); i += 2) {
    if (line.fields[i] == "exclude") {
      patterns.exclude.push_back(line.fields[i + 1]);
    } else if (line.fields[i] == "include") {
      patterns.include.push_back(line.fields[i + 1]);
    } else {
      return false;
    }
  }
  // The word and its pairs make an odd count; a keyword without its pattern, as in `walk exclude`,
  // has two fields, skips the loop and is refused here.
  return line.fields.size() % 2 == 1;
}

}  // namespace

std::vector<ContractTree> read_trees(const std::vector<ContractLine>& lines) {
  std::vector<ContractTree> trees;
  for (const ContractLine& line : lines) {
    const std::string& word = line.fields[0];
    if (word == "tree" && line.fields.size() == 2) {
      trees.push_back({&line, {}, {}});
    } else if (trees.empty()) {
      ADD_FAILURE() << line.where() << "\n  comes before the first tree";
    } else if (word == "walk") {
      ContractWalk walk{&line, {}, {}};
      if (!read_patterns(line, walk.patterns)) {
        ADD_FAILURE() << line.where() << "\n  takes `exclude PATTERN` and `include PATTERN`";
      }
      // Added even when its patterns were refused, so that the outcome lines below it are not
      // taken for entries of the tree.
      trees.back().walks.push_back(std::move(walk));
    } else if (!trees.back().walks.empty()) {
      trees.back().walks.back().outcome.push_back(word == "fails" ? "fails " + line.rest(1)
                                                                  : word + " " + line.rest(1));
    } else {
      trees.back().entries.push_back(&line);
    }
  }
  return trees;
}

namespace {

// The entries of the walk's expression, in its order: each directory's and
// file's relative text, the root's left out.
std::vector<std::string> listing_of(const std::string& expression) {
  const std::string dir = "trove :: Dir :: new ( ";
  const std::string file = "trove :: File :: new ( ";
  std::vector<std::string> listing;
  size_t at = 0;
  for (;;) {
    size_t next_dir = expression.find(dir, at);
    size_t next_file = expression.find(file, at);
    if (next_dir == std::string::npos && next_file == std::string::npos) return listing;
    // npos is the largest size_t, so when one marker is absent the other still compares as the
    // nearer.
    const bool is_dir = next_dir < next_file;
    at = is_dir ? next_dir + dir.size() : next_file + file.size();
    std::optional<std::string> path = decode_string_literal(take_literal(expression, at));
    if (!path) return {"an unreadable literal in " + expression};
    // An empty directory text is the root and is left out; an empty file text stays, and so shows
    // up in the comparison.
    if (!path->empty() || !is_dir) listing.push_back((is_dir ? "dir " : "file ") + *path);
  }
}

// Whether `message` is what `expected` ("fails MESSAGE") says, `{root}` being
// `root` and `{error}` any text.
bool message_is(const std::string& expected, const std::string& message, const std::string& root) {
  std::string pattern = expected.substr(6);
  for (size_t at; (at = pattern.find("{root}")) != std::string::npos;) {
    pattern.replace(at, 6, root);
  }
  size_t error = pattern.find("{error}");
  if (error == std::string::npos) return pattern == message;
  const std::string after = pattern.substr(error + 7);
  // The strict comparison makes `{error}` stand for at least one character and keeps prefix and
  // suffix from overlapping: for `x: {error}!`, "x: y!" passes (5 > 3 + 1) and "x: !" does not.
  return message.size() > error + after.size() &&
         message.compare(0, error, pattern, 0, error) == 0 &&
         message.compare(message.size() - after.size(), after.size(), after) == 0;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n    " + line;
  return out;
}

}  // namespace

void expect_walks(const ContractTree& tree, const std::string& root) {
  for (const ContractWalk& walk : tree.walks) {
    std::vector<std::string> outcome;
    try {
      outcome = listing_of(expand_dir(root, nullptr, walk.patterns));
    } catch (const Failure& failure) {
      outcome = {"fails " + failure.message()};
    }
    const std::vector<std::string>& expected = walk.outcome;
    // A walk with no outcome lines is no failure: it expects an empty listing. Listings must match
    // in order too.
    const bool fails = expected.size() == 1 && expected[0].compare(0, 6, "fails ") == 0;
    const bool same =
        fails ? outcome.size() == 1 && message_is(expected[0], outcome[0].substr(6), root)
              : outcome == expected;
    EXPECT_TRUE(same) << walk.line->where() << "\n  of " << tree.line->where()
                      << "\n  expected:" << joined(expected) << "\n  walked:" << joined(outcome);
  }
}

}  // namespace trove::testing
