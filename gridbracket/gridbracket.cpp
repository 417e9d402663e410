// [idx, w] = gridbracket(x, grid): for each query point the 1-based left end of
// its grid interval and the weight linear interpolation gives that end.
//
//   slot  name  shape   meaning
//   in 0  x     1 x N   query points; N = number of columns, read in storage order
//   in 1  grid  1 x m   grid points, increasing (not checked); m = number of columns
//   out 0 idx   1 x N   left grid index, 1 .. m-1
//   out 1 w     1 x N   weight of the left point (1 there, 0 at the right point)
#include <cstddef>

#include "gridbracket/bracket.hpp"
#include "host/gateway.hpp"
#include "host/workers.hpp"
#include "mex.h"

namespace {
enum Input { IN_X, IN_GRID, IN_COUNT };
enum Output { OUT_IDX, OUT_W, OUT_COUNT };
// Below this many query points per thread, starting a thread costs more than it saves.
constexpr std::size_t kMinQueriesPerWorker = 1 << 14;
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Gateway g("gridbracket", nlhs, plhs, nrhs, prhs);
  g.requireInputs(IN_COUNT, "Two input arguments required.");
  g.requireResultsAtMost(OUT_COUNT, "Too many output arguments.");

  const host::Matrix x = g.doubles(IN_X, "x");
  const host::Matrix grid = g.doubles(IN_GRID, "grid");
  // Counts come from the numbers of columns; the data must hold that many.
  const int n = g.intCount(x.cols, "The number of query points");
  if (x.cols > x.count)
    g.fail(host::Reason::Size, "x (argument 1) has %zu columns but no rows; expected a 1-by-N row vector.", x.cols);
  const int m = g.intCount(grid.cols, "The number of grid points");
  if (n > 0) {
    if (m < 2)
      g.fail(host::Reason::Size,
             "grid (argument 2) must be a row vector of at least 2 points; got %zu-by-%zu (points are counted by "
             "columns).",
             grid.rows, grid.cols);
    if (grid.cols > grid.count)
      g.fail(host::Reason::Size, "grid (argument 2) has %zu columns but no rows; expected a 1-by-m row vector.",
             grid.cols);
  }

  double* idx = g.result(OUT_IDX, 1, x.cols);
  double* w = g.result(OUT_W, 1, x.cols);

  if (n == 0) return;

  // The grid's order (and the queries') is looked at once per call; the search
  // it allows gives the same intervals as the scan from grid[0].
  const gridbracket::Search how = gridbracket::chooseSearch(x.data, n, grid.data, m);
  const std::size_t count = static_cast<std::size_t>(n);
  host::forEachBlock(count, host::blockCount(count, kMinQueriesPerWorker),
                     [&](std::size_t, std::size_t begin, std::size_t end) {
                       gridbracket::bracketAll(static_cast<int>(end - begin), x.data + begin, grid.data, m, how,
                                               idx + begin, w ? w + begin : nullptr);
                     });
}
