// What a call of ringsmooth(Y, R) must look like, for every host.
//
//   slot  name  shape   meaning
//   in 0  Y     n x p   column j is income profile j, row i is period i; n >= 1
//   in 1  R     scalar  gross interest factor (first element), R > 1
//   out 0 A     n x p   assets at the start of each period, profile order; 0 at the peak
//   out 1 k     1 x p   1-based peak position (1 when no value exceeds 0)
//   out 2 v     1 x p   largest perpetual value (0 when none exceeds 0)
#ifndef RINGTOOLS_RINGSMOOTH_CONTRACT_HPP
#define RINGTOOLS_RINGSMOOTH_CONTRACT_HPP

#include <cmath>
#include <cstddef>
#include <string>

#include "common/contract.hpp"
#include "ringsmooth/driver.hpp"

namespace ringsmooth {

enum Input { IN_Y, IN_R, IN_COUNT };
enum Output { OUT_A, OUT_K, OUT_V, OUT_COUNT };

// A checked call.
struct Call {
  Profiles Y;
  std::size_t rows = 0, cols = 0;  // of Y
  double R = 0.0;
  bool rowOfProfiles = false;  // Y is 1-by-p with p > 1: p one-period profiles
};

inline const char* rowWarning() { return common::rowOfProfilesWarning(); }

// Fills `call` from the inputs, or says why the call is refused.
inline contract::Refusal check(int nrhs, int nlhs, const contract::ArrayView* in, Call& call) {
  using contract::Reason;
  if (nrhs != IN_COUNT) return contract::refuse(Reason::InputCount, "Two input arguments required.");
  if (nlhs > OUT_COUNT) return contract::refuse(Reason::ResultCount, "Max three output arguments allowed.");
  if (auto r = contract::requireDoubles(in[IN_Y], "Y", IN_Y)) return r;
  if (auto r = contract::requireScalar(in[IN_R], "R", IN_R)) return r;
  const double R = in[IN_R].doubles()[0];
  // The repeated profile has a finite present value only when income further
  // ahead weighs less: at R = 1 the values divide by zero, below 1 they are
  // finite but meaningless, and an infinite R turns the path into NaN.
  if (!(R > 1.0) || std::isinf(R))
    return contract::refuse(Reason::Value, "R (argument 2) must exceed 1 (a finite gross interest factor); got %s.",
                            contract::shown(R).c_str());
  const contract::ArrayView& Y = in[IN_Y];
  if (auto r = contract::requireCount(Y.rows, "The number of periods (rows of Y)")) return r;
  // The ring needs at least one period: the discount vector starts with W[0].
  if (Y.cols > 0 && Y.rows == 0)
    return contract::refuse(
        Reason::Size,
        "Y (argument 1) has %zu %s but no rows; each column must be an income profile of at least one period.",
        Y.cols, Y.cols == 1 ? "column" : "columns");
  call.Y = Profiles{Y.doubles(), static_cast<int>(Y.rows), Y.cols};
  call.rows = Y.rows;
  call.cols = Y.cols;
  call.R = R;
  call.rowOfProfiles = Y.rows == 1 && Y.cols > 1;
  return {};
}

}  // namespace ringsmooth

#endif
