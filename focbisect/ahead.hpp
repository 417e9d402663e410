// A few agents' bisections three steps at a time. With one or two agents the
// lanes of bisect.hpp stand idle and every step waits on its own powers, the
// longest chain of a step. But the next three steps of an agent can only
// visit the seven midpoints of a tree: c of the bracket, the midpoints of its
// two halves, and of their four halves. Their powers are taken in one call
// and the three steps then walk down the tree, each decided exactly as
// bisect.hpp decides it (decideStep), so one power call's wait serves three
// steps. Every midpoint is the one the step would compute, by the same
// operations, so the results are the reference's bits.
#ifndef RINGTOOLS_FOCBISECT_AHEAD_HPP
#define RINGTOOLS_FOCBISECT_AHEAD_HPP

#include "common/fp.hpp"  // first: no contraction of a*b + c into one rounding

#include <cstddef>

#include "common/interrupt.hpp"
#include "common/ordered.hpp"
#include "focbisect/bisect.hpp"
#include "focbisect/fastpow.hpp"

namespace focbisect {

constexpr std::size_t kAheadAgents = 2;  // chunks of at most this many agents are solved here
constexpr int kAheadStates = 5;          // when ns is at most this (the tree's arguments on the stack)

// Agents [begin, end) as bisectAgents<Ordered> gives them, for e.ns <= kAheadStates.
template <bool Ordered>
bool bisectAhead(const Economy& e, const Agents& a, std::size_t begin, std::size_t end, const Results& out,
                 common::Stop& stop, fastpow::Kernel power) {
  constexpr int kDepth = 3, kNodes = 7;  // node n = 1..7; its halves are nodes 2n (hi = c) and 2n + 1 (lo = c)
  constexpr std::size_t kRoom = kNodes * (kAheadStates + 1) + 8;
  const std::size_t S = static_cast<std::size_t>(e.ns) + 1;
  const std::size_t count = (kNodes * S + 7) & ~static_cast<std::size_t>(7);  // the fast power takes 8 at a time
  const int m = e.m, top = e.m - 2;
  alignas(64) double arguments[kRoom] = {}, powers[kRoom], bounds[kRoom];
  std::size_t sincePoll = 0, scanned = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (a.held != nullptr && a.held[i] != 0) {
      if (out.c) out.c[i] = a.cash[i];  // at the borrowing limit: consume all cash on hand
      if (out.resid) out.resid[i] = -1.0;
      continue;
    }
    const double cash = a.cash[i];
    const double* fromS = e.P + a.state[i];
    double ends[2] = {a.lo[i], a.hi[i]};  // lo, hi: a step stores its midpoint into ends[rhs > u]
    for (int step = 0;;) {
      double low[kNodes + 1], high[kNodes + 1], c[kNodes + 1];
      low[1] = ends[0];
      high[1] = ends[1];
      for (int n = 1; n <= kNodes; ++n) {
        c[n] = 0.5 * (low[n] + high[n]);
        if (2 * n <= kNodes) {
          low[2 * n] = low[n];
          high[2 * n] = c[n];
          low[2 * n + 1] = c[n];
          high[2 * n + 1] = high[n];
        }
        const double x = cash - c[n];
        const int l = Ordered ? common::countBelow(x, e.grid + 1, top) : bracketBelow(x, e.grid, m);
        if (!Ordered) scanned += static_cast<std::size_t>(l);  // the scan's points count toward the poll too
        stepArguments(e, c[n], x, l, arguments + static_cast<std::size_t>(n - 1) * S);
      }
      power(arguments, -e.sigma, powers, bounds, count);
      // All seven verdicts side by side (none waits on another); the walk
      // then only picks its path through them.
      Verdict v[kNodes + 1];
      for (int n = 1; n <= kNodes; ++n) {
        const std::size_t at = static_cast<std::size_t>(n - 1) * S;
        v[n] = fastVerdict(e, powers + at, bounds + at, fromS);
      }
      bool finished = false;
      for (int level = 0, n = 1; level < kDepth && !finished; ++level) {
        const std::size_t at = static_cast<std::size_t>(n - 1) * S;
        const Step s = decideStep(e, v[n], arguments + at, fromS, step + 1 == kMaxSteps);
        ++step;
        ends[s.down] = c[n];  // an address, not a branch: which way a step goes is a coin toss
        finished = s.done != 0 || step == kMaxSteps;
        if (finished) {
          if (out.c) out.c[i] = c[n];  // the last midpoint, not the bracket as updated
          if (out.resid) out.resid[i] = (1 - s.done) * s.gap;
        }
        n = 2 * n + 1 - s.down;
      }
      sincePoll += count + scanned / kScanPerPower;
      scanned %= kScanPerPower;
      if (sincePoll >= kPollEvery) {
        sincePoll = 0;
        if (stop.requested()) return false;
      }
      if (finished) break;
    }
  }
  return true;
}

}  // namespace focbisect

#endif
