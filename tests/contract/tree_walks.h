// The trees of contract/trees.txt and the check of their walks, shared by
// the walk on the in-memory disk (trees_test.cpp) and the walk on the
// system's disk of trees a lane made there (trees_on_disk_test.cpp).
#pragma once

#include <string>
#include <vector>

#include "src/base/glob.h"
#include "tests/contract/contract_file.h"

namespace trove::testing {

// One `walk` of a tree: its line, its patterns, and what it gives, a line
// per entry ("dir a", "file a/z") or "fails MESSAGE".
struct ContractWalk {
  const ContractLine* line;
  Patterns patterns;
  std::vector<std::string> outcome;
};

struct ContractTree {
  const ContractLine* line;
  std::vector<const ContractLine*> entries;
  std::vector<ContractWalk> walks;
};

// The trees of `lines`, read from trees.txt; a line out of place fails the
// running test, naming it.
std::vector<ContractTree> read_trees(const std::vector<ContractLine>& lines);

// Walks `tree`, made at `root`, as each of its walks says, and fails the
// running test for each walk whose outcome is not the one it says.
void expect_walks(const ContractTree& tree, const std::string& root);

}  // namespace trove::testing
