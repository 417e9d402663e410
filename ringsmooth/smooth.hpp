// Perpetual smoothing on a repeating income profile: the present value of the
// profile repeated forever, the position where it is largest, and the asset
// path of the constant consumption that holds zero assets there.
//
// A profile is a ring of n periods: the period after n-1 is 0. W is the
// discount vector of the call, W[0] = 1, W[i] = W[i-1] / R. Assets follow
// next = R * assets + income - consumption, all at the start of a period.
//
// Every value is computed with the operations of the straightforward
// reference implementation (tests/ringsmooth/reference.hpp), in the same
// order; what is gained comes from doing independent chains side by side:
// several direct sums at once, several rolling blocks of the peak search at
// once, and assets kept in a register along the path.
#ifndef RINGTOOLS_RINGSMOOTH_SMOOTH_HPP
#define RINGTOOLS_RINGSMOOTH_SMOOTH_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <type_traits>

#include "common/discount.hpp"
#include "common/hints.hpp"
#include "common/interrupt.hpp"

namespace ringsmooth {

// Direct sums stop after this many terms, whatever the ring length.
constexpr int kTermCap = 1000;
// The rolling value of the peak search is replaced by a direct sum this often.
constexpr int kReanchorEvery = 100;
// Consumption along the path is recomputed this often, counted from the zero position.
constexpr int kConsumptionEvery = 80;
// Direct sums (and rolling blocks) computed side by side: each is a chain of
// dependent additions, so several chains keep the adders busy while each
// keeps its own order. Eight fill the two adders of a core; more run out of
// registers.
constexpr int kBatch = 8;

// V(s): value of the profile repeated forever seen from s, income of s undiscounted.
inline double perpetualValue(int n, const double* X, const double* W, double R, int s) {
  // W[n-1]/R discounts a whole turn; it stays the divisor when the sum was cut
  // short, so beyond 1000 periods this is not the exact perpetual value.
  return common::cappedRingSum(n, n, X, W, s, kTermCap) / (1.0 - W[n - 1] / R);
}

namespace detail {

// S[j] = sum of W[i] * X[(s[j] + i) mod n] over i < T <= n, for j < B, each
// added in index order; the B sums advance together, one term each per step.
template <int B>
inline void sumsSideBySide(int n, int T, const double* X, const double* W, const int* s, double* S) {
  double acc[B];
  int off[B], wrap[B];
  RINGTOOLS_UNROLL(8)
  for (int j = 0; j < B; ++j) {
    acc[j] = 0.0;
    off[j] = s[j];       // term i reads X[off[j] + i] ...
    wrap[j] = n - s[j];  // ... and at term wrap[j] the walk passes n-1 to 0 (at most once: T <= n)
  }
  int i = 0;
  while (i < T) {
    int stop = T;
    for (int j = 0; j < B; ++j)
      if (wrap[j] > i && wrap[j] < stop) stop = wrap[j];
    for (; i < stop; ++i) {
      const double w = W[i];
      RINGTOOLS_UNROLL(8)
      for (int j = 0; j < B; ++j) acc[j] = acc[j] + w * X[off[j] + i];
    }
    for (int j = 0; j < B; ++j)
      if (wrap[j] == i) off[j] -= n;
  }
  RINGTOOLS_UNROLL(8)
  for (int j = 0; j < B; ++j) S[j] = acc[j];
}

// The rolling values of B blocks of the peak search side by side: block j
// starts at position s[j] with the direct value anchor[j] and runs `length`
// positions (s[j] + length <= n). top[j] is the largest of its values above 0
// (0 when none is) and at[j] the first position holding it, as a scan of the
// block alone with a strict comparison finds them.
template <int B>
inline void rollSideBySide(const double* X, double R, int length, const int* s, const double* anchor, double* top,
                           int* at) {
  double v[B], t[B];
  int p[B];
  RINGTOOLS_UNROLL(8)
  for (int j = 0; j < B; ++j) {
    v[j] = anchor[j];
    t[j] = 0.0;
    p[j] = s[j];
    if (t[j] < v[j]) t[j] = v[j];
  }
  for (int i = 1; i < length; ++i) {
    RINGTOOLS_UNROLL(8)
    for (int j = 0; j < B; ++j) {
      // Moving the viewpoint one period on: period i-1's income leaves, the
      // rest comes one period nearer. Rounding drifts, hence the re-anchoring.
      v[j] = R * (v[j] - X[s[j] + i - 1]);
      const bool up = t[j] < v[j];
      t[j] = up ? v[j] : t[j];
      p[j] = up ? s[j] + i : p[j];
    }
  }
  RINGTOOLS_UNROLL(8)
  for (int j = 0; j < B; ++j) {
    top[j] = t[j];
    at[j] = p[j];
  }
}

// sumsSideBySide<B> with a chain of other work woven in: before every second
// term, step() is called, up to `steps` times; returns how many times it was.
// The sums need nothing from the steps and the steps nothing from the sums,
// so the adders work on both while each chain keeps its own order.
template <int B, class Step>
inline int sumsBesideSteps(int n, int T, const double* X, const double* W, const int* s, double* S, int steps,
                           Step& step) {
  double acc[B];
  int off[B], wrap[B];
  RINGTOOLS_UNROLL(8)
  for (int j = 0; j < B; ++j) {
    acc[j] = 0.0;
    off[j] = s[j];
    wrap[j] = n - s[j];
  }
  int taken = 0;
  int i = 0;
  while (i < T) {
    int stop = T;
    for (int j = 0; j < B; ++j)
      if (wrap[j] > i && wrap[j] < stop) stop = wrap[j];
    for (; i + 2 <= stop; i += 2) {
      if (taken < steps) {
        step();
        ++taken;
      }
      const double w0 = W[i], w1 = W[i + 1];
      RINGTOOLS_UNROLL(8)
      for (int j = 0; j < B; ++j) acc[j] = acc[j] + w0 * X[off[j] + i];
      RINGTOOLS_UNROLL(8)
      for (int j = 0; j < B; ++j) acc[j] = acc[j] + w1 * X[off[j] + i + 1];
    }
    if (i < stop) {  // one term left before a walk wraps, or before the end
      const double w0 = W[i];
      RINGTOOLS_UNROLL(8)
      for (int j = 0; j < B; ++j) acc[j] = acc[j] + w0 * X[off[j] + i];
      ++i;
    }
    for (int j = 0; j < B; ++j)
      if (wrap[j] == i) off[j] -= n;
  }
  RINGTOOLS_UNROLL(8)
  for (int j = 0; j < B; ++j) S[j] = acc[j];
  return taken;
}

// Lanes used for `count` independent items: the smallest of 1, 2, 4 and
// kBatch that holds them (a lane left over repeats item 0, and is dropped).
inline int lanesFor(int count) { return count <= 2 ? count : (count <= 4 ? 4 : kBatch); }

// kernel(std::integral_constant<int, B>()) for B = lanes, one of the counts
// lanesFor gives: each lane count has its own kernel, unrolled for it. Always
// inlined: the kernel works with its caller's values (smoothPath's assets
// stay in a register), which a call would put back in memory.
template <class Kernel>
RINGTOOLS_ALWAYS_INLINE void withLanes(int lanes, Kernel&& kernel) {
  switch (lanes) {
    case 1:
      kernel(std::integral_constant<int, 1>());
      break;
    case 2:
      kernel(std::integral_constant<int, 2>());
      break;
    case 4:
      kernel(std::integral_constant<int, 4>());
      break;
    default:
      kernel(std::integral_constant<int, kBatch>());
  }
}

}  // namespace detail

// V[j] = perpetualValue(n, X, W, R, s[j]) for j < count <= kBatch, bit for bit:
// every sum adds its own terms in index order; only the sums are interleaved.
inline void perpetualValues(int n, const double* X, const double* W, double R, const int* s, int count, double* V) {
  if (count == 1) {  // nothing to overlap with
    V[0] = perpetualValue(n, X, W, R, s[0]);
    return;
  }
  const int T = n < kTermCap ? n : kTermCap;
  const double turn = 1.0 - W[n - 1] / R;
  const int lanes = detail::lanesFor(count);
  int starts[kBatch];
  double S[kBatch];
  for (int j = 0; j < lanes; ++j) starts[j] = j < count ? s[j] : s[0];
  detail::withLanes(lanes, [&](auto B) { detail::sumsSideBySide<decltype(B)::value>(n, T, X, W, starts, S); });
  for (int j = 0; j < count; ++j) V[j] = S[j] / turn;
}

// Largest V(i) above 0 and, in *k, its first position; 0 and position 0 when none is.
// Asks `stop` (when given) before each group of blocks and ends early, with
// *k still a position of the ring, once it is requested.
inline double peakValue(int n, const double* X, const double* W, double R, int* k, common::Stop* stop) {
  double best = 0.0;
  int bestPos = 0;
  // Positions run in blocks of 100 that each start from a direct value; the
  // rolling values of a block depend only on its own start. kBatch blocks are
  // taken together: their direct values side by side, then their rolling
  // values side by side. The largest value of the ring, first position
  // first, is the largest of the blocks' largest, earliest block first.
  constexpr int kBlocks = kReanchorEvery * kBatch;
  // (Counts are written so that nothing overflows even for n near INT_MAX.)
  for (int first = 0; first<n; first = n - first> kBlocks ? first + kBlocks : n) {
    if (stop != nullptr && stop->requested()) break;
    int s[kBatch];
    double anchor[kBatch], top[kBatch];
    int at[kBatch];
    int blocks = 0;
    while (blocks < kBatch && blocks * kReanchorEvery < n - first) {
      s[blocks] = first + blocks * kReanchorEvery;
      ++blocks;
    }
    perpetualValues(n, X, W, R, s, blocks, anchor);
    // Whole blocks side by side; a last block cut short by the end of the ring alone.
    int whole = blocks;
    if (n - s[blocks - 1] < kReanchorEvery) --whole;
    if (whole < blocks)
      detail::rollSideBySide<1>(X, R, n - s[whole], s + whole, anchor + whole, top + whole, at + whole);
    if (whole > 0) {
      // Lanes left over repeat block 0; what they find is dropped.
      const int lanes = detail::lanesFor(whole);
      int ls[kBatch];
      double lanchor[kBatch], ltop[kBatch];
      int lat[kBatch];
      for (int j = 0; j < lanes; ++j) {
        ls[j] = s[j < whole ? j : 0];
        lanchor[j] = anchor[j < whole ? j : 0];
      }
      detail::withLanes(lanes, [&](auto B) {
        detail::rollSideBySide<decltype(B)::value>(X, R, kReanchorEvery, ls, lanchor, ltop, lat);
      });
      for (int j = 0; j < whole; ++j) {
        top[j] = ltop[j];
        at[j] = lat[j];
      }
    }
    for (int j = 0; j < blocks; ++j) {
      if (best < top[j]) {
        best = top[j];
        bestPos = at[j];
      }
    }
  }
  *k = bestPos;
  return best;
}

// Writes A[0..n-1], the constant-consumption asset path with A[k] = 0, going round from k.
// Asks `stop` (when given) before each group of steps and ends early, A unfinished, once it is requested.
inline void smoothPath(int n, const double* X, int k, const double* W, double R, double* A, common::Stop* stop) {
  A[k] = 0.0;
  const int steps = n - 1;  // step i starts from position k + i (round the ring)
  if (steps == 0) return;
  const int T = n < kTermCap ? n : kTermCap;
  const double turn = 1.0 - W[n - 1] / R;
  const double rate = 1.0 - 1.0 / R;
  const double z = rate * R;
  // The steps 0, 80, 160, ... recompute consumption from the value of the
  // income ahead; kBatch of them make a group of 640 steps. A group's values
  // are summed side by side while the path runs through the group before.
  constexpr int kGroup = kConsumptionEvery * kBatch;
  double ahead[kBatch];  // the values of the income ahead at this group's recomputations
  auto startsOf = [&](int first, int* s) {
    int count = 0;
    while (count < kBatch && steps - first > count * kConsumptionEvery) {
      const int i = first + count * kConsumptionEvery;
      s[count++] = i < n - k ? k + i : k + i - n;
    }
    return count;
  };
  int s[kBatch] = {};
  perpetualValues(n, X, W, R, s, startsOf(0, s), ahead);

  int a = k + 1 == n ? 0 : k + 1;  // the position being written
  int i = 0;                       // the step being taken
  double d = 0.0;
  double held = 0.0;  // the assets at the start of step i, kept out of memory
  int first = 0;
  auto step = [&]() {
    const int q = a == 0 ? n - 1 : a - 1;
    if (i % kConsumptionEvery == 0) {
      // The consumption that the wealth at q (assets plus the value of income
      // ahead) supports forever; it stays in force until the next recomputation.
      d = rate * ahead[(i - first) / kConsumptionEvery] + z * held;
    }
    held = R * held + X[q] - d;
    A[a] = held;
    if (++a == n) a = 0;
    ++i;
  };
  for (; first<steps; first = steps - first> kGroup ? first + kGroup : steps) {
    if (stop != nullptr && stop->requested()) break;
    const int last = steps - first < kGroup ? steps : first + kGroup;
    double next[kBatch];
    const int count = last < steps ? startsOf(last, s) : 0;
    if (count > 0) {
      // Lanes left over repeat the first start; what they sum is dropped.
      const int lanes = detail::lanesFor(count);
      for (int j = count; j < lanes; ++j) s[j] = s[0];
      double S[kBatch];
      detail::withLanes(
          lanes, [&](auto B) { detail::sumsBesideSteps<decltype(B)::value>(n, T, X, W, s, S, last - first, step); });
      for (int j = 0; j < count; ++j) next[j] = S[j] / turn;
    }
    while (i < last) step();
    for (int j = 0; j < count; ++j) ahead[j] = next[j];
  }
}

}  // namespace ringsmooth

#endif
