// The sort behind listings, the mount table and the input list: the order
// std::stable_sort gives, at the sizes where its runs and merges meet.
#include "src/base/merge_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using Item = std::pair<int, int>;  // a key, and where the item started

bool key_before(const Item& a, const Item& b) { return a.first < b.first; }

TEST(MergeSort, OrdersAsAStableSortAtEverySizeAroundItsRuns) {
  std::mt19937 random(7);
  for (size_t size : {0, 1, 2, 15, 16, 17, 31, 32, 33, 48, 64, 65, 100, 257, 1000, 4099}) {
    // Few distinct keys, so equal keys meet within runs and across merges.
    for (int keys : {3, 1 << 20}) {
      std::vector<Item> items;
      for (size_t i = 0; i < size; ++i)
        items.push_back({static_cast<int>(random() % keys), static_cast<int>(i)});
      std::vector<Item> expected = items;
      std::stable_sort(expected.begin(), expected.end(), key_before);
      trove::merge_sort(items, key_before);
      EXPECT_EQ(items, expected) << size << " items, " << keys << " keys";
    }
  }
}

TEST(MergeSort, SortsInputsAlreadyInOrderOrReversed) {
  for (bool reversed : {false, true}) {
    std::vector<Item> items;
    for (int i = 0; i < 1000; ++i) items.push_back({reversed ? 1000 - i : i, i});
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), key_before);
    trove::merge_sort(items, key_before);
    EXPECT_EQ(items, expected) << (reversed ? "reversed" : "in order");
  }
}

}  // namespace
