// The notices of a ringpath call about profiles without an accepted start.
// A call may have millions of them; each of the first few columns has its
// line, and one more line says how many further columns have none and where
// to read how to find them all (toolbox/ringpath.m's help).
#ifndef RINGTOOLS_RINGPATH_NOTICES_HPP
#define RINGTOOLS_RINGPATH_NOTICES_HPP

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

#include "common/interrupt.hpp"

namespace ringpath {

// Columns whose own notice is given; the rest share one line.
constexpr std::size_t kNoStartNotices = 10;

// The notice of one column without an accepted start.
inline const char* noStartNotice() { return "k = T!!!"; }

// The line for the `further` columns beyond the first kNoStartNotices.
inline std::string noStartSummary(std::size_t further) {
  char text[256];
  std::snprintf(text, sizeof text,
                "k = T!!! for %zu further %s as well (a notice is given for the first %zu only); "
                "help ringpath shows how to find them all.",
                further, further == 1 ? "column" : "columns", kNoStartNotices);
  return text;
}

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
