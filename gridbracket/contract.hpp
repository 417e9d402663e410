// What a call of gridbracket(x, grid) must look like, for every host.
//
//   slot  name  shape            meaning
//   in 0  x     vector of N      query points, in storage order (a row or a column)
//   in 1  grid  vector of m      grid points, increasing (not checked); m >= 2 when N > 0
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

namespace detail {

// Refusal unless `a` is a vector either way round: at most one dimension
// above 1 (a scalar or an empty array counts); `count` names its length.
inline contract::Refusal requireVector(const contract::ArrayView& a, const char* name, int slot, const char* count) {
  if (a.isVector()) return {};
  return contract::refuse(contract::Reason::Size, "%s (argument %d) must be a vector (1-by-%s or %s-by-1); it is %s.",
                          name, slot + 1, count, count, contract::shape(a).c_str());
}

}  // namespace detail

// Fills `call` from the inputs, or says why the call is refused.
inline contract::Refusal check(int nrhs, int nlhs, const contract::ArrayView* in, Call& call) {
  using contract::Reason;
  if (nrhs != IN_COUNT) return contract::refuse(Reason::InputCount, "Two input arguments required.");
  if (nlhs > OUT_COUNT) return contract::refuse(Reason::ResultCount, "Too many output arguments.");
  const contract::ArrayView& x = in[IN_X];
  const contract::ArrayView& grid = in[IN_GRID];
  if (auto r = contract::requireDoubles(x, "x", IN_X)) return r;
  if (auto r = contract::requireDoubles(grid, "grid", IN_GRID)) return r;
  // Counts are numbers of elements, so a row and a column are the same call.
  if (auto r = detail::requireVector(x, "x", IN_X, "N")) return r;
  if (auto r = detail::requireVector(grid, "grid", IN_GRID, "m")) return r;
  if (auto r = contract::requireCount(x.count, "The number of query points (elements of x)")) return r;
  if (auto r = contract::requireCount(grid.count, "The number of grid points (elements of grid)")) return r;
  // With no queries the grid is not read, so any number of points will do.
  if (x.count > 0 && grid.count < 2)
    return contract::refuse(Reason::Size,
                            "grid (argument 2) must have at least 2 points to make an interval; it has %s.",
                            contract::elements(grid.count).c_str());
  call.x = Queries{x.doubles(), x.count};
  call.grid = Grid{grid.doubles(), static_cast<int>(grid.count)};
  return {};
}

}  // namespace gridbracket

#endif
