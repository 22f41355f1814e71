// Dropping the repeats of an input list, keeping each item where first met.
#include "src/base/inputs.h"

#include <algorithm>

namespace trove {

std::vector<std::string> Inputs::first_of_each(const std::vector<std::string>& list) {
  // The positions sorted by item, and among equal items by position: the
  // first of each run of equal items is the one kept.
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    int by_item = list[a].compare(list[b]);
    return by_item != 0 ? by_item < 0 : a < b;
  });
  std::vector<bool> kept(list.size(), false);
  for (size_t i = 0; i < order.size(); ++i) {
    kept[order[i]] = i == 0 || list[order[i]] != list[order[i - 1]];
  }
  std::vector<std::string> result;
  for (size_t i = 0; i < list.size(); ++i) {
    if (kept[i]) result.push_back(list[i]);
  }
  return result;
}

}  // namespace trove
