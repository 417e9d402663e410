// What a call of ringpath(Y, R, beta, sigma) must look like, for every host.
//
//   slot  name   shape     meaning
//   in 0  Y      n x p     column j: income profile j, repeating every n periods
//   in 1  R      scalar    gross interest factor (first element)
//   in 2  beta   scalar    discount factor (first element)
//   in 3  sigma  scalar    curvature of marginal utility c^-sigma (first element)
//   out 0 A      (n+1) x p assets at the start of each period of the pass, in
//                          pass order; row n: assets after the last period
//   out 1 C      n x p     consumption in each period of the pass
//   out 2 k      1 x p     1-based position of the pass's first period
#ifndef RINGTOOLS_RINGPATH_CONTRACT_HPP
#define RINGTOOLS_RINGPATH_CONTRACT_HPP

#include <cstddef>
#include <string>

#include "common/contract.hpp"
#include "ringpath/driver.hpp"

namespace ringpath {

enum Input { IN_Y, IN_R, IN_BETA, IN_SIGMA, IN_COUNT };
enum Output { OUT_A, OUT_C, OUT_K, OUT_COUNT };

// A checked call.
struct Call {
  Profiles Y;
  std::size_t rows = 0, cols = 0;  // of Y
  Params par;
  bool rowOfProfiles = false;  // Y is 1-by-p with p > 1: p one-period profiles
};

inline const char* rowWarning() { return common::rowOfProfilesWarning(); }

// Fills `call` from the inputs, or says why the call is refused.
inline contract::Refusal check(int nrhs, int nlhs, const contract::ArrayView* in, Call& call) {
  using contract::Reason;
  if (nrhs != IN_COUNT) return contract::refuse(Reason::InputCount, "Four input arguments required.");
  if (nlhs != OUT_COUNT) return contract::refuse(Reason::ResultCount, "Three output arguments required.");
  if (auto r = contract::requireDoubles(in[IN_Y], "Y", IN_Y)) return r;
  if (auto r = contract::requireScalar(in[IN_R], "R", IN_R)) return r;
  if (auto r = contract::requireScalar(in[IN_BETA], "beta", IN_BETA)) return r;
  if (auto r = contract::requireScalar(in[IN_SIGMA], "sigma", IN_SIGMA)) return r;
  const contract::ArrayView& Y = in[IN_Y];
  if (auto r = contract::requireCount(Y.rows, "The number of periods (rows of Y)")) return r;
  if (auto r = contract::requireCount(Y.cols, "The number of profiles (columns of Y)")) return r;
  // Profiles need at least one period: the discount vector starts with W[0]
  // and the first start is taken modulo n.
  if (Y.cols > 0 && Y.rows == 0)
    return contract::refuse(
        Reason::Size,
        "Y (argument 1) has %zu %s but no rows; expected an n-by-p matrix of income profiles with n >= 1 periods.",
        Y.cols, Y.cols == 1 ? "column" : "columns");
  call.Y = Profiles{Y.doubles(), static_cast<int>(Y.rows), Y.cols};
  call.rows = Y.rows;
  call.cols = Y.cols;
  call.par = Params{in[IN_R].doubles()[0], in[IN_BETA].doubles()[0], in[IN_SIGMA].doubles()[0]};
  call.rowOfProfiles = Y.rows == 1 && Y.cols > 1;
  return {};
}

}  // namespace ringpath

#endif
