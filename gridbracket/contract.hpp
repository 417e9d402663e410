// What a call of gridbracket must hold, in the model's terms.
//
//   argument  name  shape        meaning
//   0         x     N elements   query points, in storage order
//   1         grid  m elements   grid points, increasing (not checked); m >= 2 when N > 0
//   result 0  idx   N            left grid index, first .. m-1 counted from the first position
//   result 1  w     N            weight of the left point (1 there, 0 at the right point)
#ifndef RINGTOOLS_GRIDBRACKET_CONTRACT_HPP
#define RINGTOOLS_GRIDBRACKET_CONTRACT_HPP

#include <cstddef>
#include <string>

#include "common/contract.hpp"
#include "gridbracket/driver.hpp"

namespace gridbracket {

enum Input { IN_X, IN_GRID, IN_COUNT };
enum Output { OUT_IDX, OUT_W, OUT_COUNT };

// A call as a host hands it over: each argument as the host holds it.
struct Request {
  contract::ArrayView x, grid;
};

// A checked call: one result element per query.
struct Call {
  Queries x;
  Grid grid;
};

namespace detail {

// Refusal unless `a` is a vector either way round: at most one dimension
// above 1 (a scalar or an empty array counts); `count` names its length.
inline contract::Refusal requireVector(const contract::ArrayView& a, const char* name, int slot, const char* count,
                                       const contract::Vocabulary& words) {
  if (a.isVector()) return {};
  return contract::refuse(contract::Reason::Size, "%s must be a vector (%s or %s); it is %s.",
                          words.argument(name, slot).c_str(), words.shape("1", count).c_str(),
                          words.shape(count, "1").c_str(), words.shape(a).c_str());
}

}  // namespace detail

// Fills `call` from the request, or says why the call is refused.
inline contract::Refusal check(const Request& in, const contract::Vocabulary& words, Call& call) {
  using contract::Reason;
  if (auto r = contract::requireDoubles(in.x, "x", IN_X, words)) return r;
  if (auto r = contract::requireDoubles(in.grid, "grid", IN_GRID, words)) return r;
  // Counts are numbers of elements, so a row and a column are the same call.
  if (auto r = detail::requireVector(in.x, "x", IN_X, "N", words)) return r;
  if (auto r = detail::requireVector(in.grid, "grid", IN_GRID, "m", words)) return r;
  if (auto r = contract::requireCount(in.x.count, "The number of query points", words.elementsOf("x"))) return r;
  if (auto r = contract::requireCount(in.grid.count, "The number of grid points", words.elementsOf("grid"))) return r;
  // With no queries the grid is not read, so any number of points will do.
  if (in.x.count > 0 && in.grid.count < 2)
    return contract::refuse(Reason::Size, "%s must have at least 2 points to make an interval; it has %s.",
                            words.argument("grid", IN_GRID).c_str(), contract::elements(in.grid.count).c_str());
  call.x = Queries{in.x.doubles(), in.x.count};
  call.grid = Grid{in.grid.doubles(), static_cast<int>(in.grid.count)};
  return {};
}

}  // namespace gridbracket

#endif
