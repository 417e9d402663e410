// How many notices a call gives about profiles without an accepted start.
// A call may have millions of them; each of the first few profiles has its
// own notice, and one more says how many further profiles have none and how
// to find them all. Each host words them its own way.
#ifndef RINGTOOLS_RINGPATH_NOTICES_HPP
#define RINGTOOLS_RINGPATH_NOTICES_HPP

#include <algorithm>
#include <cstddef>

#include "common/interrupt.hpp"

namespace ringpath {

// Profiles whose own notice is given; the rest share one.
constexpr std::size_t kNoStartNotices = 10;

// Number of columns flagged in noStart[0..p-1], asking `stop` every
// kPollEvery * 64 columns; false, the count unfinished, once it was requested.
inline bool countNoStart(const char* noStart, std::size_t p, std::size_t* count, common::Stop& stop) {
  constexpr std::size_t kBlock = static_cast<std::size_t>(common::kPollEvery) * 64;
  *count = 0;
  for (std::size_t from = 0; from < p; from += kBlock) {
    if (stop.requested()) return false;
    const char* end = noStart + std::min(p, from + kBlock);
    *count += static_cast<std::size_t>(std::count_if(noStart + from, end, [](char f) { return f != 0; }));
  }
  return true;
}

}  // namespace ringpath

#endif
