// Interval search for linear interpolation on a grid, and the weight.
//
// The interval of a query x is fixed by a scan from grid[0]: the first point
// in storage order strictly above x, moved into 1..m-1. That scan works on any
// grid and is what runs on a grid that is not ordered. On an ordered grid
// (non-decreasing, no NaN: common::isOrdered) "grid[k] > x" is false up to one
// index and true from there on, so halving finds the same index; so does, for
// non-decreasing queries, a walk that resumes where the previous query
// stopped; and a query that lies in the interval of the query before it (the
// point before not above it, the point after above it) has that interval.
// Each search below returns exactly the scan's index; the weight is then the
// same expression on the same doubles, so every path gives the same bits.
#ifndef RINGTOOLS_GRIDBRACKET_BRACKET_HPP
#define RINGTOOLS_GRIDBRACKET_BRACKET_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/hints.hpp"
#include "common/index.hpp"
#include "common/ordered.hpp"

// Two lanes at a time with SSE2 on x86-64; any other processor (or a build
// that defines RINGTOOLS_GRIDBRACKET_SSE2=0, as one test program does) runs
// the scalar loops, which give the same bits.
#ifndef RINGTOOLS_GRIDBRACKET_SSE2
#if defined(__SSE2__) || defined(_M_X64)
#define RINGTOOLS_GRIDBRACKET_SSE2 1
#else
#define RINGTOOLS_GRIDBRACKET_SSE2 0
#endif
#endif
#if RINGTOOLS_GRIDBRACKET_SSE2
#include <emmintrin.h>
#endif

namespace gridbracket {

// Where the results of a range of queries go; any pointer may be null. None may
// overlap the queries or the grid: results are written before all of the
// queries are read (and some are written twice).
struct Brackets {
  common::IndexOut index;  // left grid index of the query's interval (its oneBased form: the right end, 0-based)
  double* w = nullptr;     // weight of the left point: 1 there, 0 at the right point, not clamped

  // The same destinations from query `offset` on.
  Brackets from(std::size_t offset) const { return Brackets{index.from(offset), w ? w + offset : nullptr}; }
};

// The index 0..m of the first point above x, moved into 1..m-1: a point below
// the grid uses the first interval, one above it (or NaN) the last.
inline int keepInside(int k, int m) { return k == 0 ? 1 : (k == m ? m - 1 : k); }

// Index k in 1..m-1 (m >= 2) of the first grid point in storage order strictly
// above x, kept inside the grid's intervals; equals the 1-based left end.
// Any grid: a NaN x or NaN grid point is never "greater", so the scan passes it over.
inline int bracketAbove(double x, const double* grid, int m) {
  int k = 0;
  while (k < m && !(grid[k] > x)) ++k;
  return keepInside(k, m);
}

// Weight of the left point l of the interval [l, r] in linear interpolation
// at x: 1 at l, 0 at r, not clamped. Every path computes it here or in
// leftWeight2, on the same doubles, so every path gives the same bits.
inline double leftWeight(double x, double l, double r) { return 1.0 - (x - l) / (r - l); }

#if RINGTOOLS_GRIDBRACKET_SSE2
// leftWeight of two queries at once, lane by lane: SSE2's subtraction and
// division round exactly as the scalar ones do.
inline __m128d leftWeight2(__m128d x, __m128d l, __m128d r) {
  return _mm_sub_pd(_mm_set1_pd(1.0), _mm_div_pd(_mm_sub_pd(x, l), _mm_sub_pd(r, l)));
}
#endif

// Stores query i's interval k (1..m-1) and its weight.
inline void store(const Brackets& out, std::size_t i, double x, const double* grid, int k) {
  out.index.put(i, k - 1);
  if (out.w) out.w[i] = leftWeight(x, grid[k - 1], grid[k]);
}

// Queries searched side by side on an ordered grid: their halvings are
// independent, so the loads of one overlap the compares of the others.
// Measured on 1e6 random queries (docs/performance.md): 16 lanes beat 4, 8, 12
// and 32 on grids of 10 to 1e5 points.
constexpr int kLanes = 16;

// For kLanes queries x[0..kLanes-1] on an ordered grid v[0..m-1] (m >= 1):
// into k[j] the number of points not above x[j], as common::countNotAbove
// gives it for each, computed together. Every query halves the same lengths,
// so one loop serves all lanes; the lanes are unrolled so that each keeps its
// position in a register and moves by a conditional move, not a branch.
inline void countNotAboveLanes(const double* x, const double* v, int m, int* k) {
  const double* base[kLanes];
  double q[kLanes];
  RINGTOOLS_UNROLL(16)
  for (int j = 0; j < kLanes; ++j) {
    base[j] = v;
    q[j] = x[j];
  }
  int len = m;
  // Invariant, per lane: points before base are not above x; points from base + len are.
  while (len > 1) {
    const int half = len / 2;
    RINGTOOLS_UNROLL(16)
    for (int j = 0; j < kLanes; ++j) base[j] = base[j][half] > q[j] ? base[j] : base[j] + half;
    len -= half;
  }
  RINGTOOLS_UNROLL(16)
  for (int j = 0; j < kLanes; ++j) k[j] = static_cast<int>(base[j] - v) + (*base[j] > q[j] ? 0 : 1);
}

// Queries begin..end-1 that all fall into interval k (1..m-1): the same
// stores and the same weight as store(), with the interval's ends read once;
// two lanes at a time where SSE2 is there.
inline void storeRun(const Brackets& out, std::size_t begin, std::size_t end, const double* x, const double* grid,
                     int k) {
  const double left = grid[k - 1];
  const double right = grid[k];
  if (out.index.oneBased) {
    const double kd = k;
    std::size_t i = begin;
#if RINGTOOLS_GRIDBRACKET_SSE2
    const __m128d vk = _mm_set1_pd(kd);
    for (; i + 2 <= end; i += 2) _mm_storeu_pd(out.index.oneBased + i, vk);
#endif
    for (; i < end; ++i) out.index.oneBased[i] = kd;
  }
  if (out.w) {
    std::size_t i = begin;
#if RINGTOOLS_GRIDBRACKET_SSE2
    const __m128d vl = _mm_set1_pd(left), vr = _mm_set1_pd(right);
    for (; i + 2 <= end; i += 2) _mm_storeu_pd(out.w + i, leftWeight2(_mm_loadu_pd(x + i), vl, vr));
#endif
    for (; i < end; ++i) out.w[i] = leftWeight(x[i], left, right);
  }
  if (out.index.zeroBased)
    for (std::size_t i = begin; i < end; ++i) out.index.zeroBased[i] = k - 1;
}

// Whether every one of the kLanes queries x[0..kLanes-1] has its first point
// above at the same index `above` of an ordered grid, given lo = grid[above-1]
// (-Inf when above = 0) and hi = grid[above] (+Inf when above = m): on an
// ordered grid that holds exactly when lo is not above x and hi is above x.
// (A NaN or +Inf query fails the second test and goes to the halving, which
// places it correctly.)
inline bool allInside(const double* x, double lo, double hi) {
#if RINGTOOLS_GRIDBRACKET_SSE2
  const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
  __m128d in = _mm_cmpeq_pd(vhi, vhi);  // all ones (hi is never NaN)
  for (int j = 0; j < kLanes; j += 2) {
    const __m128d v = _mm_loadu_pd(x + j);
    in = _mm_and_pd(in, _mm_and_pd(_mm_cmpngt_pd(vlo, v), _mm_cmpgt_pd(vhi, v)));
  }
  return _mm_movemask_pd(in) == 3;
#else
  bool in = true;
  for (int j = 0; j < kLanes; ++j) in &= !(lo > x[j]) & (hi > x[j]);
  return in;
#endif
}

// The kLanes queries x[0..kLanes-1], stored at out from `at` with interval k
// as storeRun does, in the same pass that tests allInside(x, lo, hi); returns
// that test. When it fails the caller places the group again, so what was
// stored here is overwritten. For queries that keep falling into one interval
// this reads them once instead of twice.
inline bool storeIfInside(const Brackets& out, std::size_t at, const double* x, const double* grid, int k, double lo,
                          double hi) {
#if RINGTOOLS_GRIDBRACKET_SSE2
  if (out.index.oneBased && out.w && !out.index.zeroBased) {
    const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi), vk = _mm_set1_pd(k), vl = _mm_set1_pd(grid[k - 1]),
                  vr = _mm_set1_pd(grid[k]);
    __m128d in = _mm_cmpeq_pd(vhi, vhi);
    double* idx = out.index.oneBased + at;
    double* w = out.w + at;
    for (int j = 0; j < kLanes; j += 2) {
      const __m128d v = _mm_loadu_pd(x + j);
      in = _mm_and_pd(in, _mm_and_pd(_mm_cmpngt_pd(vlo, v), _mm_cmpgt_pd(vhi, v)));
      _mm_storeu_pd(idx + j, vk);
      _mm_storeu_pd(w + j, leftWeight2(v, vl, vr));
    }
    return _mm_movemask_pd(in) == 3;
  }
#endif
  if (!allInside(x, lo, hi)) return false;
  storeRun(out, at, at + kLanes, x - at, grid, k);
  return true;
}

// The kLanes queries x[0..kLanes-1], each with the index 0..m of its first
// point above in above[0..kLanes-1], stored from `at` as store() does with
// the interval keepInside gives; the weights two at a time where SSE2 is
// there.
inline void storeGroup(const Brackets& out, std::size_t at, const double* x, const double* grid, int m,
                       const int* above) {
  int k[kLanes];
  for (int j = 0; j < kLanes; ++j) k[j] = keepInside(above[j], m);
#if RINGTOOLS_GRIDBRACKET_SSE2
  if (out.w) {
    for (int j = 0; j < kLanes; j += 2) {
      const __m128d l = _mm_set_pd(grid[k[j + 1] - 1], grid[k[j] - 1]);
      const __m128d r = _mm_set_pd(grid[k[j + 1]], grid[k[j]]);
      _mm_storeu_pd(out.w + at + j, leftWeight2(_mm_loadu_pd(x + j), l, r));
    }
  }
  if (out.index.oneBased)
    for (int j = 0; j < kLanes; ++j) out.index.oneBased[at + j] = k[j];
  if (out.index.zeroBased)
    for (int j = 0; j < kLanes; ++j) out.index.zeroBased[at + j] = k[j] - 1;
#else
  for (int j = 0; j < kLanes; ++j) store(out, at + j, x[j], grid, k[j]);
#endif
}

// Whether the kLanes queries x[0..kLanes-1] are non-decreasing and free of NaN.
inline bool groupSorted(const double* x) {
#if RINGTOOLS_GRIDBRACKET_SSE2
  // Pairs (j, j+1) for j = 0 .. kLanes-2, two at a time; NaN fails x == x.
  __m128d bad = _mm_cmpneq_pd(_mm_loadu_pd(x), _mm_loadu_pd(x));
  for (int j = 0; j + 2 < kLanes; j += 2) {
    const __m128d a = _mm_loadu_pd(x + j), b = _mm_loadu_pd(x + j + 1);
    bad = _mm_or_pd(bad, _mm_or_pd(_mm_cmplt_pd(b, a), _mm_cmpneq_pd(b, b)));
  }
  return _mm_movemask_pd(bad) == 0 && !(x[kLanes - 1] < x[kLanes - 2]) && x[kLanes - 1] == x[kLanes - 1];
#else
  bool sorted = x[0] == x[0];
  for (int j = 1; j < kLanes; ++j) sorted &= !(x[j] < x[j - 1]) & (x[j] == x[j]);
  return sorted;
#endif
}

// Queries x[0..n-1] on an ordered grid (common::isOrdered(grid, m), m >= 2),
// kLanes at a time. A group of queries that all fall into the interval of the
// query before (sorted queries, mostly, or any that cluster) is stored with
// that interval; a sorted group that starts in or after it walks on from
// there; any other group is placed by halving, its lanes side by side.
inline void bracketOrdered(const double* x, std::size_t n, const double* grid, int m, const Brackets& out) {
  const double inf = HUGE_VAL;
  int k[kLanes];
  int above = -1;  // first point above the last query placed; -1: none placed yet
  double lo = 0, hi = 0;
  bool streak = false;  // whether the group before fell into the interval of the one before it
  unsigned misses = 0;  // groups in a row placed by halving
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    const double* xi = x + i;
    // After many groups placed by halving (random queries), only every 8th
    // group is tested for the cheaper ways.
    const bool tests = misses < 8 || (misses & 7) == 0;
    if (tests && streak) {
      if (storeIfInside(out, i, xi, grid, keepInside(above, m), lo, hi)) continue;
      streak = false;
    } else if (tests && above >= 0 && allInside(xi, lo, hi)) {
      storeRun(out, i, i + kLanes, x, grid, keepInside(above, m));
      streak = true;
      misses = 0;
      continue;
    }
    if (tests && above >= 0 && (groupSorted(xi) & !(lo > xi[0]))) {
      // Points before `above` are not above the previous query, so not above this one.
      constexpr int kSteps = 4;  // beyond this many points, halving is cheaper than walking
      for (int j = 0; j < kLanes; ++j) {
        int step = 0;
        while (above < m && !(grid[above] > xi[j]) && step < kSteps) {
          ++above;
          ++step;
        }
        if (step == kSteps && above < m && !(grid[above] > xi[j]))
          above += common::countNotAbove(xi[j], grid + above, m - above);
        k[j] = above;
      }
      storeGroup(out, i, xi, grid, m, k);
      misses = 0;
    } else {
      countNotAboveLanes(xi, grid, m, k);
      storeGroup(out, i, xi, grid, m, k);
      ++misses;
    }
    above = k[kLanes - 1];
    lo = above > 0 ? grid[above - 1] : -inf;
    hi = above < m ? grid[above] : inf;
  }
  for (; i < n; ++i) store(out, i, x[i], grid, keepInside(common::countNotAbove(x[i], grid, m), m));
}

// Queries x[0..n-1] on any grid (m >= 2), each by the scan from grid[0].
inline void bracketScan(const double* x, std::size_t n, const double* grid, int m, const Brackets& out) {
  for (std::size_t i = 0; i < n; ++i) store(out, i, x[i], grid, bracketAbove(x[i], grid, m));
}

}  // namespace gridbracket

#endif
