// contract/trees.txt against the macro's walk, on the in-memory disk: each
// tree made there, each walk's expression read back as its listing, or its
// failure's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/contract/memory_disk.h"
#include "tests/contract/tree_walks.h"

namespace trove {
namespace {

using testing::ContractLine;
using testing::ContractTree;

// Makes the entries of `tree` below `root`; false, having failed the test,
// on a line it cannot make.
bool make_tree(const ContractTree& tree, const std::string& root) {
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

TEST(Contract, TreesAndTheirWalks) {
  std::vector<ContractLine> lines = testing::read_contract("trees.txt");
  std::vector<ContractTree> trees = testing::read_trees(lines);
  EXPECT_FALSE(trees.empty());
  for (const ContractTree& tree : trees) {
    const std::string root = "/trees/" + tree.line->fields[1];
    if (make_tree(tree, root)) testing::expect_walks(tree, root);
  }
}

}  // namespace
}  // namespace trove
