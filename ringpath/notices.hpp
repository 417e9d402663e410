// The notices a call gives about profiles without an accepted start. A call
// may have millions of them: each of the first few profiles has a notice of
// its own, in profile order, and one more says how many further profiles
// have none and how to find them all. This is the one place that rule is
// kept; each host words the notices its own way.
#ifndef RINGTOOLS_RINGPATH_NOTICES_HPP
#define RINGTOOLS_RINGPATH_NOTICES_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/interrupt.hpp"

namespace ringpath {

// Profiles whose own notice is given; the rest share one.
constexpr std::size_t kNoStartNotices = 10;

// The notices of one call: the 0-based numbers of the profiles with a notice
// of their own, and how many further profiles share the last one.
struct NoStartNotices {
  std::size_t own[kNoStartNotices] = {};
  std::size_t ownCount = 0;
  std::size_t further = 0;
  std::size_t total() const { return ownCount + further; }
  void add(std::size_t profile) {
    if (ownCount < kNoStartNotices)
      own[ownCount++] = profile;
    else
      ++further;
  }
};

// The notices for the flags noStart[0..p-1] (nonzero: no accepted start),
// asking `stop` every kPollEvery * 64 columns; false, the notices
// unfinished, once it was requested.
inline bool collectNoStart(const char* noStart, std::size_t p, NoStartNotices* out, common::Stop& stop) {
  constexpr std::size_t kBlock = static_cast<std::size_t>(common::kPollEvery) * 64;
  *out = NoStartNotices{};
  for (std::size_t from = 0; from < p; from += kBlock) {
    if (stop.requested()) return false;
    const std::size_t end = std::min(p, from + kBlock);
    std::size_t j = from;
    // Own notices need the profile numbers; past them only the count matters.
    for (; j < end && out->ownCount < kNoStartNotices; ++j)
      if (noStart[j] != 0) out->add(j);
    out->further += static_cast<std::size_t>(std::count_if(noStart + j, noStart + end, [](char f) { return f != 0; }));
  }
  return true;
}

// The notices of a call split into blocks of profiles: `profiles` holds the
// call's 0-based numbers of every profile without an accepted start, the
// blocks' lists joined in profile order, so the call gives what one
// unsplit call would.
inline NoStartNotices noStartNotices(const std::int64_t* profiles, std::size_t count) {
  NoStartNotices out;
  for (std::size_t i = 0; i < count && out.ownCount < kNoStartNotices; ++i)
    out.add(static_cast<std::size_t>(profiles[i]));
  if (count > out.ownCount) out.further = count - out.ownCount;
  return out;
}

// Gives the notices: own(profile) for each profile with a notice of its own,
// in order, then further(count, total) when others share one. A host's
// own() and further() word them and may end the call (an interrupt, or a
// warning the user made an error) by throwing or by returning false.
template <class Own, class Further>
bool giveNoStart(const NoStartNotices& notices, Own own, Further further) {
  for (std::size_t i = 0; i < notices.ownCount; ++i)
    if (!own(notices.own[i])) return false;
  if (notices.further > 0) return further(notices.further, notices.total());
  return true;
}

}  // namespace ringpath

#endif
