// contract/trees.txt against the macro's walk, on the in-memory disk: each
// tree made there, each walk's expression read back as its listing, or its
// failure's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/base/failure.h"
#include "src/embed/walk.h"
#include "tests/contract/contract_file.h"
#include "tests/contract/memory_disk.h"
#include "tests/cpp/rust_literal.h"

namespace trove {
namespace {

using testing::ContractLine;

// One `walk` of a tree: its line, its patterns, and what it gives, a line
// per entry ("dir a", "file a/z") or "fails MESSAGE".
struct Walk {
  const ContractLine* line;
  Patterns patterns;
  std::vector<std::string> outcome;
};

struct Tree {
  const ContractLine* line;
  std::vector<const ContractLine*> entries;
  std::vector<Walk> walks;
};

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
  return line.fields.size() % 2 == 1;
}

std::vector<Tree> read_trees(const std::vector<ContractLine>& lines) {
  std::vector<Tree> trees;
  for (const ContractLine& line : lines) {
    const std::string& word = line.fields[0];
    if (word == "tree" && line.fields.size() == 2) {
      trees.push_back({&line, {}, {}});
    } else if (trees.empty()) {
      ADD_FAILURE() << line.where() << "\n  comes before the first tree";
    } else if (word == "walk") {
      Walk walk{&line, {}, {}};
      if (!read_patterns(line, walk.patterns)) {
        ADD_FAILURE() << line.where() << "\n  takes `exclude PATTERN` and `include PATTERN`";
      }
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

// Makes the entries of `tree` below `root`; false, having failed the test,
// on a line it cannot make.
bool make_tree(const Tree& tree, const std::string& root) {
  testing::clear_memory_disk();
  testing::add_memory_directory(root);
  for (const ContractLine* line : tree.entries) {
    const std::vector<std::string>& fields = line->fields;
    const std::string& word = fields[0];
    const std::string path = fields.size() > 1 ? root + "/" + fields[1] : "";
    if (word == "dir" && fields.size() == 2) {
      testing::add_memory_directory(path);
    } else if (word == "file" && (fields.size() == 2 || fields.size() == 3)) {
      testing::add_memory_file(path, fields.size() == 3 ? fields[2] : "");
    } else if (word == "link" && fields.size() == 3) {
      testing::add_memory_link(path, fields[2]);
    } else if (word == "special" && fields.size() == 2) {
      testing::add_memory_special(path);
    } else if (word == "unlisted" && fields.size() == 2 &&
               testing::make_memory_directory_unlisted(path)) {
    } else {
      ADD_FAILURE() << line->where() << "\n  is no entry of a tree";
      return false;
    }
  }
  return true;
}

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
    const bool is_dir = next_dir < next_file;
    at = is_dir ? next_dir + dir.size() : next_file + file.size();
    std::optional<std::string> path =
        testing::decode_string_literal(testing::take_literal(expression, at));
    if (!path) return {"an unreadable literal in " + expression};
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
  return message.size() > error + after.size() &&
         message.compare(0, error, pattern, 0, error) == 0 &&
         message.compare(message.size() - after.size(), after.size(), after) == 0;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n    " + line;
  return out;
}

TEST(Contract, TreesAndTheirWalks) {
  std::vector<ContractLine> lines = testing::read_contract("trees.txt");
  std::vector<Tree> trees = read_trees(lines);
  EXPECT_FALSE(trees.empty());
  for (const Tree& tree : trees) {
    const std::string root = "/trees/" + tree.line->fields[1];
    if (!make_tree(tree, root)) continue;
    for (const Walk& walk : tree.walks) {
      std::vector<std::string> outcome;
      try {
        outcome = listing_of(expand_dir(root, nullptr, walk.patterns));
      } catch (const Failure& failure) {
        outcome = {"fails " + failure.message()};
      }
      const std::vector<std::string>& expected = walk.outcome;
      const bool fails = expected.size() == 1 && expected[0].compare(0, 6, "fails ") == 0;
      const bool same =
          fails ? outcome.size() == 1 && message_is(expected[0], outcome[0].substr(6), root)
                : outcome == expected;
      EXPECT_TRUE(same) << walk.line->where() << "\n  of " << tree.line->where()
                        << "\n  expected:" << joined(expected) << "\n  walked:" << joined(outcome);
    }
  }
}

}  // namespace
}  // namespace trove
