// Dropping the repeats of an input list, keeping each item where first met.
#include "src/base/inputs.h"

#include "src/base/merge_sort.h"

namespace trove {

std::vector<std::string> Inputs::first_of_each(const std::vector<std::string>& list) {
  // The positions sorted by item, equal items staying in order: the first
  // of each run of equal items is the one kept.
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  merge_sort(order, [&](size_t a, size_t b) { return list[a] < list[b]; });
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
