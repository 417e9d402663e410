// The start search on a short ring (n <= kShortRing periods): every plan of
// every pass run straight, one period at a time, with each segment start's
// income values summed once per profile.
//
// At a few microseconds a profile the long-ring search's machinery (cut
// states, kept segments, running totals of every horizon) costs more than
// the plans it saves. Within a ring of at most 50 periods a plan is never
// recomputed (kRecomputeEvery): consumption starts at F[L] times wealth and
// grows by G: the whole plan is its first block, run as the long-ring search
// runs first blocks (FirstBlock::run, planStep's arithmetic), so every plan,
// pass and start is bit for bit that of the straightforward pass
// (tests/ringpath/reference.hpp) and of the long-ring search.
#ifndef RINGTOOLS_RINGPATH_SHORT_RING_HPP
#define RINGTOOLS_RINGPATH_SHORT_RING_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "common/discount.hpp"
#include "common/interrupt.hpp"
#include "ringpath/acceptance.hpp"
#include "ringpath/cuts/first_block.hpp"
#include "ringpath/economy.hpp"
#include "ringpath/ring.hpp"

namespace ringpath {

// Rings of up to this many periods take the short-ring search. At most
// kRecomputeEvery (plans of one recomputation) and far below kTermCap.
constexpr int kShortRing = 24;
static_assert(kShortRing <= kRecomputeEvery && kShortRing < kTermCap, "a short ring's plans have one recomputation");

// One worker's tables for the profiles of a short ring: its copy of the
// call's tables (reading F fills it), the income values of every start and
// horizon of the profile in hand, and the plan being tried. All of it is
// allocated when made, on the calling thread.
class ShortRing {
 public:
  explicit ShortRing(Economy e)
      : e_(std::move(e)), n_(e_.n), values_(static_cast<std::size_t>(n_) * (n_ + 1)), summed_(n_), A_(n_ + 1), C_(n_) {}

  // The start search of profile X: the accepted pass into a (n+1) and c (n),
  // its 0-based start into *k. `rate` and `back` are the peak search's
  // (Solver::run). Asks `stop` before each pass.
  Outcome column(double rate, double back, const double* X, double* a, double* c, int* k, common::Stop& stop) {
    const int n = n_;
    std::fill(summed_.begin(), summed_.end(), 0);
    const int peak = peakStart(n, X, e_.W.data(), rate, back);
    const double scale = incomeScale(n, X);
    int s = firstStart(n, peak);
    // With a NaN income every pass ends in NaN (Solver::column): only the
    // last start's pass is run.
    const bool hopeless = std::isnan(scale);
    if (hopeless) s = startBefore(n, s);
    for (int t = 0; t < (hopeless ? 1 : n); ++t) {
      if (stop.requested()) return Outcome::stopped;
      pass(X, s, a, c);
      if (!hopeless && acceptedEnd(a[n], scale)) {
        *k = s;
        return Outcome::accepted;
      }
      s = nextStart(n, s);
    }
    // s is one past the start tried last.
    *k = startBefore(n, s);
    return Outcome::noStart;
  }

 private:
  // The pass of n periods from position k with zero assets into a and c.
  void pass(const double* X, int k, double* a, double* c) {
    const int n = n_;
    a[0] = 0.0;
    for (int t = 0, pos = k; t < n;) {
      const int L = longestPlan(X, pos, a[t]);
      // A segment may reach into the next turn; only the pass's periods count.
      const int kept = std::min(L, n - t);
      std::copy(A_.data(), A_.data() + kept, a + t);
      std::copy(C_.data(), C_.data() + kept, c + t);
      a[t + kept] = A_[static_cast<std::size_t>(kept)];
      t += L;
      pos = pos + L >= n ? pos + L - n : pos + L;
    }
  }

  // The longest horizon L <= n whose plan from position b with assets a0
  // keeps A[1..L-1] >= 0, tried longest first; its plan in A_ and C_. A
  // plan this short is all first block: it starts consuming what planStep's
  // one recomputation gives, at period 0, and FirstBlock::run takes its steps.
  int longestPlan(const double* X, int b, double a0) {
    const double* h = incomeValues(X, b);
    const double grown = e_.R * a0;
    A_[0] = a0;
    int L = n_;
    // (A plan of one period always holds: its last assets are not tested.)
    while (FirstBlock::run(e_, X, L, b, e_.F[L] * (grown + h[L]), A_.data(), C_.data()) != 0) --L;
    return L;
  }

  // h[L] = the sum of W[i] * X[(b + i) mod n] for i < L, L = 0..n: ringSum's
  // sums, added in its order, so each is ringSum(n, L, X, W, b) to the bit.
  const double* incomeValues(const double* X, int b) {
    double* h = values_.data() + static_cast<std::size_t>(b) * (n_ + 1);
    if (!summed_[static_cast<std::size_t>(b)]) {
      summed_[static_cast<std::size_t>(b)] = 1;
      h[0] = 0.0;
      int p = b;
      for (int L = 1; L <= n_; ++L) {
        h[L] = common::addDiscounted(h[L - 1], e_.W[static_cast<std::size_t>(L - 1)], X[p]);
        if (++p == n_) p = 0;
      }
    }
    return h;
  }

  Economy e_;
  int n_;
  std::vector<double> values_;  // n rows of n+1: row b for the plans from position b
  std::vector<char> summed_;    // whether row b is of the profile in hand
  std::vector<double> A_, C_;   // the plan being tried: assets A[0..L], consumption C[0..L-1]
};

}  // namespace ringpath

#endif
