// When a pass is accepted: it ends with (almost) no assets, at the scale of
// its profile's income; the order in which the start search of one profile
// tries starts, and how it ended.
#ifndef RINGTOOLS_RINGPATH_ACCEPTANCE_HPP
#define RINGTOOLS_RINGPATH_ACCEPTANCE_HPP

#include <cmath>
#include <limits>

#include "common/interrupt.hpp"

namespace ringpath {

// A pass is accepted when it leaves less than this at its end ...
constexpr double kAcceptBelow = 1e-6;
// ... and owes no more than rounding at the scale of the household's income:
// this many times the largest |income| of the profile.
constexpr double kRoundoffShare = 1e-9;

// The largest |X[i]|, i < n (NaN if any X[i] is NaN): the scale of a
// profile's income, which every pass meets in full. With `stop` given it is
// asked every kPollEvery periods; once it was requested the scale is of the
// periods seen so far.
inline double incomeScale(int n, const double* X, common::Stop* stop = nullptr) {
  double scale = 0;
  bool nan = false;
  for (int from = 0, to = 0; from < n; from = to) {
    if (stop != nullptr && stop->requested()) break;
    to = n - from > common::kPollEvery ? from + common::kPollEvery : n;
    // Without branches, so that the compiler may take several at a time.
    for (int i = from; i < to; ++i) {
      const double s = std::fabs(X[i]);
      scale = s > scale ? s : scale;
      nan = nan || s != s;
    }
  }
  return nan ? std::numeric_limits<double>::quiet_NaN() : scale;
}

// Whether a pass that ends with assets `end` ends (almost) without them, for a
// profile of income scale `scale`. Below 1e-6 is the rule; an end below -1e-9
// times the largest |income| owes more than rounding at the scale of the
// household's means can explain (ordinary passes end within 1e-12 of zero at
// unit scale) and breaks the no-borrowing rule, so it is not accepted either:
// not even when the pass's assets grew so large on the way (beta*R > 1) that
// such a debt is within their own rounding. NaN is never accepted; with an
// infinite or NaN income the second test refuses nothing.
inline bool acceptedEnd(double end, double scale) {
  if (!(end < kAcceptBelow)) return false;
  return !(end < -kRoundoffShare * scale);
}

// The first start the search tries, 0-based: (n mod 10) periods before the
// peak (peakStart); the others follow it round the ring.
inline int firstStart(int n, int peak) { return (n + peak - n % 10) % n; }
inline int nextStart(int n, int s) { return s + 1 == n ? 0 : s + 1; }
// The start before s round the ring: the last one tried once the search is
// back at its first.
inline int startBefore(int n, int s) { return s == 0 ? n - 1 : s - 1; }

// How the start search of one profile ended.
enum class Outcome {
  accepted,  // a start was accepted
  noStart,   // none was: the pass held is that of the start tried last
  stopped,   // `stop` was requested: the results are unfinished
};

}  // namespace ringpath

#endif
