// The consumption of an agent from the first-order condition
//   c^-sigma = bR * sum_j P(s, j) * c'_j(cash - c)^-sigma,
// with next-period consumption c'_j read by linear interpolation from a table
// on an asset grid, found by at most 100 bisections. Agents are solved a few
// at a time so that the powers of different agents, which do not depend on
// one another, run back to back instead of each waiting for the last. A step
// is decided from fast powers of proven error (fastpow.hpp) wherever they
// settle both of its comparisons (verdict.hpp), else from the library pow;
// every value that reaches a result comes from the library pow.
#ifndef RINGTOOLS_FOCBISECT_BISECT_HPP
#define RINGTOOLS_FOCBISECT_BISECT_HPP

#include "common/fp.hpp"  // first: no contraction of a*b + c into one rounding

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/interrupt.hpp"
#include "common/ordered.hpp"
#include "focbisect/fastpow.hpp"
#include "focbisect/verdict.hpp"

namespace focbisect {

constexpr int kMaxSteps = 100;  // bisections per agent at most

// What every agent of a call shares.
struct Economy {
  const double* Cn = nullptr;  // ns-by-m next-period consumption, column-major: state j at grid point l is Cn[j + l*ns]
  const double* grid = nullptr;  // m asset grid points
  const double* P = nullptr;     // ns-by-ns transitions, column-major: from s to j is P[s + j*ns]
  int ns = 0;                    // income states, >= 1
  int m = 0;                     // grid points, >= 2
  double bR = 0.0;               // beta * (1 + r)
  double sigma = 0.0;            // marginal utility is c^-sigma
};

// The population, N agents; element i of each array belongs to agent i.
struct Agents {
  const double* lo = nullptr;           // lower end of the bracket
  const double* hi = nullptr;           // upper end
  const unsigned char* held = nullptr;  // 1: held at the borrowing limit (consumes cash); null: nobody is
  const int* state = nullptr;           // income state, 0-based row of P; not read when held
  const double* cash = nullptr;         // cash on hand
  std::size_t n = 0;
};

// Where the results go; either pointer may be null (not wanted).
struct Results {
  double* c = nullptr;      // consumption
  double* resid = nullptr;  // 0 when converged, else |imbalance| after 100 steps; -1 when held
};

// Left end l in 0..m-2 (m >= 2) of the grid interval used for x: the first l
// with x <= grid[l+1], else m-2. Strict: x on grid[l+1] stays in interval l
// with weight 0; a NaN x stops at 0. Works on any grid.
inline int bracketBelow(double x, const double* grid, int m) {
  int l = 0;
  while (l < m - 2 && grid[l + 1] < x) ++l;
  return l;
}

// Whether l is bracketBelow(x, grid, m) on an ordered grid (common::isOrdered):
// there the answer is the number of inner points grid[1..m-2] below x, the one
// l with grid[l] < x (or l = 0) and not grid[l+1] < x (or l = m-2).
inline bool isBracketOf(double x, const double* grid, int m, int l) {
  return (l == 0 || grid[l] < x) && (l == m - 2 || !(grid[l + 1] < x));
}

// The power arguments of a step at midpoint c in interval l of x = cash - c:
// c'_j = w*Cn(j,l) + (1-w)*Cn(j,l+1) into arguments[0..ns-1], c into arguments[ns].
inline void stepArguments(const Economy& e, double c, double x, int l, double* arguments) {
  const std::size_t ns = static_cast<std::size_t>(e.ns);
  const double gl = e.grid[l], gr = e.grid[l + 1];
  const double raw = 1.0 - (x - gl) / (gr - gl);
  // No extrapolation: off the grid the end point's consumption is used. A NaN w stays NaN.
  const double w = 0.0 > raw ? 0.0 : (1.0 < raw ? 1.0 : raw);
  const double* left = e.Cn + static_cast<std::size_t>(l) * ns;
  const double* right = left + ns;
  for (std::size_t j = 0; j < ns; ++j) arguments[j] = w * left[j] + (1.0 - w) * right[j];
  arguments[ns] = c;
}

// What a step decides: rhs > u (hi moves down to c), 1e-6 > |u - rhs|, and
// |u - rhs| where the residual may be read (0 otherwise).
struct Step {
  int down, done;
  double gap;
};

// What the fast powers of a step say: its ns powers of c'_j and bounds, then
// those of c, and row s of P (fromS[j*ns] = P(s, j)).
inline Verdict fastVerdict(const Economy& e, const double* powers, const double* bounds, const double* fromS) {
  const std::size_t ns = static_cast<std::size_t>(e.ns);
  const double bR = e.bR;
  double rhs = 0.0, absSum = 0.0, maxBound = bounds[ns];
  for (std::size_t j = 0; j < ns; ++j) {
    const double term = (bR * powers[j]) * fromS[j * ns];
    rhs = rhs + term;
    absSum = absSum + std::fabs(term);
    maxBound = maxBound > bounds[j] ? maxBound : bounds[j];
  }
  return verdict(rhs, absSum, powers[ns], maxBound, e.ns);
}

// A step from its verdict where that settles it and it is not the last
// allowed step of an agent that has not converged (a last step that is done
// has residual 0, so gap 0 serves it); else the reference's own arithmetic
// with the library pow from its ns + 1 arguments.
inline Step decideStep(const Economy& e, const Verdict& v, const double* arguments, const double* fromS, bool last) {
  if (v.sure && (v.done != 0 || !last)) return Step{v.down, v.done, 0.0};
  const std::size_t ns = static_cast<std::size_t>(e.ns);
  const double bR = e.bR, negSigma = -e.sigma;
  double rhs = 0.0;
  for (std::size_t j = 0; j < ns; ++j) rhs = rhs + (bR * std::pow(arguments[j], negSigma)) * fromS[j * ns];
  const double u = std::pow(arguments[ns], negSigma);
  // Tomorrow valued above today means today's c is too high (hi = c);
  // otherwise, NaN included, lo = c.
  const double gap = std::fabs(u - rhs);
  return Step{rhs > u ? 1 : 0, 1e-6 > gap ? 1 : 0, gap};
}

// Scratch of one thread: the agents in flight ("lanes"), each field an array
// over the lanes, so that every stage of a step runs for all lanes in one
// short loop of independent operations. Each thread has its own, on cache
// lines of its own: lanes written at every step by two threads must never
// share a line.
class alignas(64) Lanes {
 public:
  // Agents in flight at once: enough that the fast powers of a step, whose
  // exp/log chains are long, fill the pipelines; few enough to stay in L1.
  static constexpr int kWidth = 16;

  // Throws std::bad_alloc (only for ns > kInlineStates: up to there the
  // scratch is part of the object, so that a small call allocates nothing).
  explicit Lanes(int ns) : stride_(static_cast<std::size_t>(ns) + 1) {
    const std::size_t size = 3 * stride_ * kWidth + 2 * kPad;
    if (stride_ > kInlineStates + 1) heap_.resize(size);
    std::fill(scratch() - kPad, scratch() - kPad + size, 0.0);  // every element the powers may read is set
    for (int k = 0; k < kWidth; ++k) {                          // a lane never loaded still reads inside the grid
      end[0][k] = end[1][k] = cash[k] = 0.0;
      l[k] = 0;
    }
  }
  Lanes(const Lanes&) = delete;
  Lanes& operator=(const Lanes&) = delete;
  Lanes(Lanes&&) = default;  // the scratch is found anew at each use, so a move may copy or keep it
  Lanes& operator=(Lanes&&) = default;

 private:
  template <bool Ordered>
  friend bool bisectAgents(const Economy&, const Agents&, std::size_t, std::size_t, const Results&, Lanes&,
                           common::Stop&, fastpow::Kernel);

  void move(int from, int to) {
    agent[to] = agent[from];
    end[0][to] = end[0][from];
    end[1][to] = end[1][from];
    cash[to] = cash[from];
    fromS[to] = fromS[from];
    step[to] = step[from];
    lowest[to] = lowest[from];
    highest[to] = highest[from];
    l[to] = l[from];
  }

  static constexpr std::size_t kPad = 8;           // doubles, one cache line, before and after
  static constexpr std::size_t kInlineStates = 5;  // ns up to this: the scratch inside the object
  // The power arguments (from scratch()), then their powers and their bounds.
  double* scratch() { return (heap_.empty() ? inline_ : heap_.data()) + kPad; }

  std::size_t stride_;  // ns + 1
  // Power arguments, their powers and the fast powers' error bounds, lane by
  // lane: lane k's ns + 1 from k*stride_, the next-period consumption in
  // states 0..ns-1 and then the midpoint c; so the powers of the first A lanes
  // are the first A*stride_ elements, all a step with A lanes in flight asks for.
  double inline_[3 * (kInlineStates + 1) * kWidth + 2 * kPad];
  std::vector<double> heap_;
  std::size_t agent[kWidth];
  // The bracket: end[0] = lo, end[1] = hi. A step stores its midpoint into
  // end[rhs > u], so that which end moves is an address, not a branch.
  double end[2][kWidth];
  double cash[kWidth];                       // cash on hand
  double c[kWidth], x[kWidth], gap[kWidth];  // this step's midpoint, assets carried, |u - rhs| when exact
  int down[kWidth], done[kWidth];            // this step's decisions: rhs > u, 1e-6 > |u - rhs|
  const double* fromS[kWidth];               // row s of P
  int step[kWidth];                          // steps taken so far
  // The interval of the next x is known to lie in [lowest, highest]. A step
  // that moves hi down to c makes every later x larger than its own, so its
  // interval becomes the lowest; one that moves lo up, the highest.
  int lowest[kWidth], highest[kWidth];
  int l[kWidth];  // the interval of this step's x
};

// Bounds at most this far apart: walk from the last interval instead of
// halving (measured: as quick on short grids, 5-10% quicker on long ones).
constexpr int kWalkUpTo = 2;

// After this many powers on one thread the stop flag is asked again (well
// under 0.1 ms of work).
constexpr std::size_t kPollEvery = 4096;
// Grid points the scan of an unordered grid passes for the cost of one power
// toward the next poll: a scan of 10^7 points is some 5 ms, longer than a
// whole lane round of powers, and is counted as well.
constexpr std::size_t kScanPerPower = 16;

// Agents [begin, end): consumption and imbalance into `out`, exactly as one
// agent at a time would give them (see tests/focbisect/reference.hpp):
//   c = (lo + hi)/2, x = cash - c, l = interval of x, w = 1 - (x - grid[l]) / (grid[l+1] - grid[l])
//   clamped to [0, 1], c'_j = w*Cn(j,l) + (1-w)*Cn(j,l+1), rhs = sum_j (bR * c'_j^-sigma) * P(s,j) in
//   order of j, u = c^-sigma; rhs > u: hi = c, else lo = c; done once 1e-6 > |u - rhs|.
// Ordered (the grid passed common::isOrdered): the interval is found by
// halving between the intervals of earlier midpoints that bound it, and
// checked; otherwise by the scan. `power` gives the fast powers the steps are
// decided from where verdict() says they settle it (fastpow::best(), or a
// test's). Returns false, unfinished, when `stop` was requested.
template <bool Ordered>
bool bisectAgents(const Economy& e, const Agents& a, std::size_t begin, std::size_t end, const Results& out, Lanes& L,
                  common::Stop& stop, fastpow::Kernel power) {
  constexpr int W = Lanes::kWidth;
  static_assert(W % 8 == 0, "A lanes' powers rounded up to a multiple of 8 fit in W lanes");
  const std::size_t ns = static_cast<std::size_t>(e.ns), S = ns + 1;
  const int m = e.m, top = e.m - 2;
  const double* grid = e.grid;
  const double negSigma = -e.sigma;
  double* base = L.scratch();
  double* q = base + S * W;
  double* const bound = q + S * W;
  // Which bound a step's interval becomes, by the same index as end.
  int* const becomes[2] = {L.highest, L.lowest};
  std::size_t next = begin, sincePoll = 0, scanned = 0;

  // Puts the next agent that needs a bisection into lane k; held agents are done on the way.
  auto load = [&](int k) {
    for (; next < end; ++next) {
      const std::size_t i = next;
      if (a.held != nullptr && a.held[i] != 0) {
        if (out.c) out.c[i] = a.cash[i];  // at the borrowing limit: consume all cash on hand
        if (out.resid) out.resid[i] = -1.0;
        continue;
      }
      L.agent[k] = i;
      L.end[0][k] = a.lo[i];
      L.end[1][k] = a.hi[i];
      L.cash[k] = a.cash[i];
      L.fromS[k] = e.P + a.state[i];
      L.step[k] = 0;
      L.lowest[k] = 0;
      L.highest[k] = top;
      L.l[k] = 0;
      ++next;
      return true;
    }
    return false;
  };

  int active = 0;
  while (active < W && load(active)) ++active;
  while (active > 0) {
    const int A = active;
    // Loops over the lanes up to A4, A rounded up to 4, do arithmetic only
    // (lanes past A hold finished agents' values, never stored anywhere), so
    // that they may run side by side.
    const int A4 = (A + 3) & ~3;
    for (int k = 0; k < A4; ++k) {
      L.c[k] = 0.5 * (L.end[0][k] + L.end[1][k]);
      L.x[k] = L.cash[k] - L.c[k];
    }
    for (int k = 0; k < A; ++k) {
      const double x = L.x[k];
      int l;
      if (Ordered) {
        const int la = L.lowest[k], lb = L.highest[k];
        if (lb - la > kWalkUpTo) {
          l = la + common::countBelow(x, grid + 1 + la, lb - la);
          if (!isBracketOf(x, grid, m, l)) l = common::countBelow(x, grid + 1, top);  // the bounds did not hold
        } else {
          // Late steps move x by less than a grid interval: walk from the
          // last interval, which on an ordered grid ends where the scan does.
          l = L.l[k];
          while (l < top && grid[l + 1] < x) ++l;
          while (l > 0 && !(grid[l] < x)) --l;
        }
      } else {
        l = bracketBelow(x, grid, m);
        scanned += static_cast<std::size_t>(l);
      }
      L.l[k] = l;
    }
    // The grid points are loaded lane by lane where they are used: copied
    // into an array for a vector loop, they would be read back in pairs from
    // single stores, which the processor cannot forward.
    for (int k = 0; k < A; ++k) stepArguments(e, L.c[k], L.x[k], L.l[k], base + static_cast<std::size_t>(k) * S);
    // The fast powers of the A lanes at once, rounded up to 8 elements (the
    // last few: values never used).
    power(base, negSigma, q, bound, (static_cast<std::size_t>(A) * S + 7) & ~static_cast<std::size_t>(7));
    for (int k = 0; k < A; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * S;
      const Verdict v = fastVerdict(e, q + at, bound + at, L.fromS[k]);
      const Step step = decideStep(e, v, base + at, L.fromS[k], L.step[k] + 1 == kMaxSteps);
      L.down[k] = step.down;
      L.done[k] = step.done;
      L.gap[k] = step.gap;
    }
    // The next midpoint lies between c and the end that stays, so its
    // interval lies on that side of this one (checked when used). Stores to a
    // computed address, not branches: which way a step goes is a coin toss.
    for (int k = 0; k < A; ++k) {
      const int down = L.down[k];
      L.end[down][k] = L.c[k];
      becomes[down][k] = L.l[k];
    }
    // A finished lane takes the next agent, or the last lane's place.
    for (int k = A - 1; k >= 0; --k) {
      const int done = L.done[k];
      if (done == 0 && ++L.step[k] < kMaxSteps) continue;
      if (out.c) out.c[L.agent[k]] = L.c[k];  // the last midpoint, not the bracket as updated
      if (out.resid) out.resid[L.agent[k]] = (1 - done) * L.gap[k];
      if (!load(k) && k != --active) L.move(active, k);
    }
    sincePoll += static_cast<std::size_t>(A) * (ns + 1) + scanned / kScanPerPower;
    scanned %= kScanPerPower;
    if (sincePoll >= kPollEvery) {
      sincePoll = 0;
      if (stop.requested()) return false;
    }
  }
  return true;
}

}  // namespace focbisect

#endif
