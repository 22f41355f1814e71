// Sorting a vector by a comparison: an insertion sort of each run of 16,
// then merges of runs twice as long each pass, through one buffer of the
// same size. One function per use where std::sort instantiates three
// templates (introsort, heap sort, insertion sort), which at -O0 cost more
// to compile than the code around them: for the sorts of the unit compiled
// cheapest. The walk's listings keep std::sort, in place and quicker there.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace trove {

// Sorts `items` so that no item is `before` the one ahead of it; items that
// compare equal keep their order. T is default-constructible and movable.
template <typename T, typename Before>
void merge_sort(std::vector<T>& items, Before before) {
  constexpr size_t kRun = 16;
  const size_t count = items.size();
  T* data = items.data();
  for (size_t start = 0; start < count; start += kRun) {
    const size_t end = count - start < kRun ? count : start + kRun;
    for (size_t i = start + 1; i < end; ++i) {
      T item = std::move(data[i]);
      size_t j = i;
      for (; j > start && before(item, data[j - 1]); --j) data[j] = std::move(data[j - 1]);
      data[j] = std::move(item);
    }
  }
  if (count <= kRun) return;
  std::vector<T> buffer(count);
  T* from = data;
  T* to = buffer.data();
  for (size_t width = kRun; width < count; width *= 2) {
    for (size_t low = 0; low < count; low += 2 * width) {
      const size_t middle = count - low < width ? count : low + width;
      const size_t high = count - middle < width ? count : middle + width;
      size_t i = low, j = middle, k = low;
      while (i < middle && j < high)
        to[k++] = before(from[j], from[i]) ? std::move(from[j++]) : std::move(from[i++]);
      while (i < middle) to[k++] = std::move(from[i++]);
      while (j < high) to[k++] = std::move(from[j++]);
    }
    T* merged = to;
    to = from;
    from = merged;
  }
  if (from != data) items.swap(buffer);
}

}  // namespace trove
