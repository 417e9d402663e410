// What a call of gridbracket(x, grid) must look like, for every host.
//
//   slot  name  shape            meaning
//   in 0  x     1 x N            query points; N = number of columns, read in storage order
//   in 1  grid  1 x m            grid points, increasing (not checked); m = number of columns
//   out 0 idx   1 x N            1-based left grid index, 1 .. m-1
//   out 1 w     1 x N            weight of the left point (1 there, 0 at the right point)
#ifndef RINGTOOLS_GRIDBRACKET_CONTRACT_HPP
#define RINGTOOLS_GRIDBRACKET_CONTRACT_HPP

#include <cstddef>
#include <string>

#include "common/contract.hpp"
#include "gridbracket/driver.hpp"

namespace gridbracket {

enum Input { IN_X, IN_GRID, IN_COUNT };
enum Output { OUT_IDX, OUT_W, OUT_COUNT };

// A checked call: results are 1-by-x.n.
struct Call {
  Queries x;
  Grid grid;
};

// Fills `call` from the inputs, or says why the call is refused.
inline contract::Refusal check(int nrhs, int nlhs, const contract::ArrayView* in, Call& call) {
  using contract::Reason;
  if (nrhs != IN_COUNT) return contract::refuse(Reason::InputCount, "Two input arguments required.");
  if (nlhs > OUT_COUNT) return contract::refuse(Reason::ResultCount, "Too many output arguments.");
  const contract::ArrayView& x = in[IN_X];
  const contract::ArrayView& grid = in[IN_GRID];
  if (auto r = contract::requireDoubles(x, "x", IN_X)) return r;
  if (auto r = contract::requireDoubles(grid, "grid", IN_GRID)) return r;
  // Counts come from the numbers of columns; the data must hold that many.
  if (auto r = contract::requireCount(x.cols, "The number of query points")) return r;
  if (x.cols > x.count)
    return contract::refuse(Reason::Size, "x (argument 1) has %zu columns but no rows; expected a 1-by-N row vector.",
                            x.cols);
  if (auto r = contract::requireCount(grid.cols, "The number of grid points")) return r;
  if (x.cols > 0) {
    if (grid.cols < 2)
      return contract::refuse(Reason::Size,
                              "grid (argument 2) must be a row vector of at least 2 points; got %zu-by-%zu (points "
                              "are counted by columns).",
                              grid.rows, grid.cols);
    if (grid.cols > grid.count)
      return contract::refuse(Reason::Size,
                              "grid (argument 2) has %zu columns but no rows; expected a 1-by-m row vector.",
                              grid.cols);
  }
  call.x = Queries{x.doubles(), x.cols};
  call.grid = Grid{grid.doubles(), static_cast<int>(grid.cols)};
  return {};
}

}  // namespace gridbracket

#endif
