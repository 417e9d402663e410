// Where a driver writes a position or grid index of its results.
#ifndef RINGTOOLS_COMMON_INDEX_HPP
#define RINGTOOLS_COMMON_INDEX_HPP

#include <cstddef>
#include <cstdint>

namespace common {

// An index result: 0-based integers, and/or the same positions counted from 1
// as doubles, for callers whose arrays hold doubles only. Either pointer may be
// null (not wanted). The driver writes both in the pass that finds them, so
// neither costs a second pass over the results.
struct IndexOut {
  std::int64_t* zeroBased = nullptr;
  double* oneBased = nullptr;

  void put(std::size_t j, std::int64_t i) const {
    if (zeroBased) zeroBased[j] = i;
    if (oneBased) oneBased[j] = static_cast<double>(i + 1);
  }
  // The same destinations from element `offset` on.
  IndexOut from(std::size_t offset) const {
    return IndexOut{zeroBased ? zeroBased + offset : nullptr, oneBased ? oneBased + offset : nullptr};
  }
};

}  // namespace common

#endif
