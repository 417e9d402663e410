// The straightforward implementation of the grid bracket: for each query the
// scan from grid[0] to the first point above it, then the weight. The one
// reference the plug-in's fast searches are checked against, in the C++ tests
// and, built as the MEX file gridbracket_ref, in the Octave tests.
#ifndef RINGTOOLS_TESTS_GRIDBRACKET_REFERENCE_HPP
#define RINGTOOLS_TESTS_GRIDBRACKET_REFERENCE_HPP

#include <vector>

namespace reference {

struct Bracket {
  std::vector<double> idx, w;
};

inline Bracket gridbracket(const std::vector<double>& x, const std::vector<double>& grid) {
  const int m = static_cast<int>(grid.size());
  Bracket out;
  for (double xi : x) {
    int k = 0;
    while (k < m && !(grid[k] > xi)) k = k + 1;
    if (k == 0)
      k = 1;
    else if (k == m)
      k = m - 1;
    out.idx.push_back(k);
    out.w.push_back(1 - (xi - grid[k - 1]) / (grid[k] - grid[k - 1]));
  }
  return out;
}

}  // namespace reference

#endif
