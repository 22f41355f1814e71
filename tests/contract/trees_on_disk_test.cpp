// contract/trees.txt against the macro's walk on the system's disk, on the
// trees that a lane made there from Unix (scripts/contract_trees.sh) and
// named in TROVE_CONTRACT_TREES: where the tests cannot make a link
// themselves (Windows under wine, which shows Unix links as reparse points),
// the real disk seam still meets the links of the contract, as the Rust
// side's walk meets the same trees there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "src/embed/disk.h"
#include "tests/contract/tree_walks.h"
#include "tests/cpp/skip.h"

namespace trove {
namespace {

TEST(ContractOnDisk, TreesMadeByTheLane) {
  const char* top = std::getenv("TROVE_CONTRACT_TREES");
  if (top == nullptr || *top == '\0') {
    TROVE_SKIP("TROVE_CONTRACT_TREES names no trees made by a lane (scripts/contract_trees.sh)");
  }
  ASSERT_TRUE(query_status(top).ok()) << "TROVE_CONTRACT_TREES names nothing: " << top;
  std::vector<testing::ContractLine> lines = testing::read_contract("trees.txt");
  size_t walked = 0;
  for (const testing::ContractTree& tree : testing::read_trees(lines)) {
    const std::string root = std::string(top) + "/" + tree.line->fields[1];
    // The lane makes only the trees that every system it serves shows whole.
    if (!query_status(root).ok()) continue;
    testing::expect_walks(tree, root);
    ++walked;
  }
  EXPECT_GT(walked, 0u) << "no tree of contract/trees.txt below " << top;
}

}  // namespace
}  // namespace trove
