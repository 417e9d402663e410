// What a call of ringpath must hold, in the model's terms.
//
//   argument  name   shape     meaning
//   0         Y      n x p     column j: income profile j, repeating every n periods
//   1         R      scalar    gross interest factor
//   2         beta   scalar    discount factor
//   3         sigma  scalar    curvature of marginal utility c^-sigma
//   result 0  A      (n+1) x p assets at the start of each period of the pass, in
//                              pass order; row n: assets after the last period
//   result 1  C      n x p     consumption in each period of the pass
//   result 2  k      p         position of the pass's first period
#ifndef RINGTOOLS_RINGPATH_CONTRACT_HPP
#define RINGTOOLS_RINGPATH_CONTRACT_HPP

#include <cstddef>
#include <string>

#include "common/contract.hpp"
#include "common/profiles.hpp"
#include "ringpath/driver.hpp"

namespace ringpath {

enum Input { IN_Y, IN_R, IN_BETA, IN_SIGMA, IN_COUNT };
enum Output { OUT_A, OUT_C, OUT_K, OUT_COUNT };

// A call as a host hands it over: each argument as the host holds it.
struct Request {
  contract::ArrayView Y, R, beta, sigma;
};

// A checked call.
struct Call {
  Profiles Y;
  Params par;
  bool rowOfProfiles = false;  // Y is one row of p > 1 columns: p one-period profiles
  bool patient = false;        // beta*R > 1: see patientWarning
};

// The notice of a call with beta*R > 1. So patient a household gains from
// every unit it carries round the ring: its optimum saves without bound, so
// no plan repeats pass after pass, and the pass ringpath returns (which ends
// with no assets) breaks the Euler condition where the ring wraps. The
// results are still that pass; the notice says what they are.
inline const char* patientWarning() {
  return "beta*R > 1: a household this patient has no plan that repeats each pass of the ring "
         "(it would save without bound); the pass returned is the best plan that ends each pass with no assets.";
}

// Fills `call` from the request, or says why the call is refused.
inline contract::Refusal check(const Request& in, const contract::Vocabulary& words, Call& call) {
  if (auto r = common::checkProfiles(in.Y, IN_Y, words, call.Y, call.rowOfProfiles)) return r;
  if (auto r = contract::requireScalar(in.R, "R", IN_R, words)) return r;
  if (auto r = contract::requireScalar(in.beta, "beta", IN_BETA, words)) return r;
  if (auto r = contract::requireScalar(in.sigma, "sigma", IN_SIGMA, words)) return r;
  call.par = Params{in.R.doubles()[0], in.beta.doubles()[0], in.sigma.doubles()[0]};
  call.patient = call.par.beta * call.par.R > 1.0;  // not at beta*R = 1 exactly, nor with a NaN
  return {};
}

}  // namespace ringpath

#endif
