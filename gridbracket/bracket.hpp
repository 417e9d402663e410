// Interval search for linear interpolation on a grid.
#ifndef RINGTOOLS_GRIDBRACKET_BRACKET_HPP
#define RINGTOOLS_GRIDBRACKET_BRACKET_HPP

namespace gridbracket {

// Index k in 1..m-1 (m >= 2) of the first grid point in storage order strictly
// above x, kept inside the grid's intervals; equals the 1-based left end.
inline int bracketAbove(double x, const double* grid, int m) {
  int k = 0;
  // A NaN x or NaN grid point is never "greater", so the scan passes it over.
  while (k < m && !(grid[k] > x)) ++k;
  if (k == 0) {
    k = 1;
  } else if (k == m) {
    k = m - 1;
  }
  return k;
}

// Weight of the left point grid[k-1] in linear interpolation at x; not clamped.
inline double leftWeight(double x, const double* grid, int k) {
  return 1.0 - (x - grid[k - 1]) / (grid[k] - grid[k - 1]);
}

}  // namespace gridbracket

#endif
