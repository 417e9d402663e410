// Interval search for linear interpolation on a grid.
//
// bracketAbove is the search as the plug-in defines it: a scan from grid[0]
// that works on any grid. On a grid that is non-decreasing and free of NaN the
// test "grid[k] > x" is false up to some index and true from there on, so a
// binary search (or, for non-decreasing queries, a walk that resumes where the
// previous query stopped) finds exactly the index the scan finds.
#ifndef RINGTOOLS_GRIDBRACKET_BRACKET_HPP
#define RINGTOOLS_GRIDBRACKET_BRACKET_HPP

#include <cmath>

namespace gridbracket {

// The index 0..m of the first point above x, moved into 1..m-1: a point below
// the grid uses the first interval, one above it the last.
inline int keepInside(int k, int m) { return k == 0 ? 1 : (k == m ? m - 1 : k); }

// Index k in 1..m-1 (m >= 2) of the first grid point in storage order strictly
// above x, kept inside the grid's intervals; equals the 1-based left end.
inline int bracketAbove(double x, const double* grid, int m) {
  int k = 0;
  // A NaN x or NaN grid point is never "greater", so the scan passes it over.
  while (k < m && !(grid[k] > x)) ++k;
  return keepInside(k, m);
}

// Weight of the left point grid[k-1] in linear interpolation at x; not clamped.
inline double leftWeight(double x, const double* grid, int k) {
  return 1.0 - (x - grid[k - 1]) / (grid[k] - grid[k - 1]);
}

// Whether v[0..n-1] is non-decreasing and holds no NaN (one pass, stops early).
inline bool isOrdered(const double* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (std::isnan(v[i]) || (i > 0 && v[i] < v[i - 1])) return false;
  }
  return true;
}

// Index 0..m of the first point of an ordered grid (isOrdered, m >= 1) above x,
// m if none; a NaN x is above none. Branch-free halving, so the loads of
// successive queries overlap.
inline int firstAbove(double x, const double* grid, int m) {
  const double* base = grid;
  int len = m;
  // Invariant: points before base are not above x; points from base + len are.
  while (len > 1) {
    const int half = len / 2;
    base = base[half] > x ? base : base + half;
    len -= half;
  }
  return static_cast<int>(base - grid) + (*base > x ? 0 : 1);
}

// The same k as bracketAbove, for an ordered grid (isOrdered).
inline int bracketAboveOrdered(double x, const double* grid, int m) { return keepInside(firstAbove(x, grid, m), m); }

// How a call finds its intervals: chosen once per call from the grid and queries.
enum class Search {
  Scan,    // any grid: bracketAbove
  Binary,  // ordered grid: bracketAboveOrdered
  Walk,    // ordered grid and ordered queries: resume from the previous query
};

inline Search chooseSearch(const double* x, int n, const double* grid, int m) {
  if (!isOrdered(grid, m)) return Search::Scan;
  return isOrdered(x, n) ? Search::Walk : Search::Binary;
}

// idx[i] = bracketAbove(x[i], grid, m) for i in 0..n-1 and, when w is not null,
// w[i] = leftWeight(x[i], grid, idx[i]); how is what chooseSearch gave for this
// grid and for queries that include x[0..n-1].
inline void bracketAll(int n, const double* x, const double* grid, int m, Search how, double* idx, double* w) {
  if (n <= 0) return;
  // One loop per search, so that none pays for choosing in every iteration.
  switch (how) {
    case Search::Scan:
      for (int i = 0; i < n; ++i) {
        const int k = bracketAbove(x[i], grid, m);
        idx[i] = k;  // 0-based right end = 1-based left end
        if (w) w[i] = leftWeight(x[i], grid, k);
      }
      break;
    case Search::Binary:
      for (int i = 0; i < n; ++i) {
        const int k = bracketAboveOrdered(x[i], grid, m);
        idx[i] = k;
        if (w) w[i] = leftWeight(x[i], grid, k);
      }
      break;
    case Search::Walk: {
      int above = firstAbove(x[0], grid, m);
      for (int i = 0; i < n; ++i) {
        // Queries do not decrease, so neither does the first point above them.
        while (above < m && !(grid[above] > x[i])) ++above;
        const int k = keepInside(above, m);
        idx[i] = k;
        if (w) w[i] = leftWeight(x[i], grid, k);
      }
      break;
    }
  }
}

}  // namespace gridbracket

#endif
