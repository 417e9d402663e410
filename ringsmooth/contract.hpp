// What a call of ringsmooth must hold, in the model's terms.
//
//   argument  name  shape   meaning
//   0         Y     n x p   column j is income profile j, row i is period i; n >= 1
//   1         R     scalar  gross interest factor, R > 1
//   result 0  A     n x p   assets at the start of each period, profile order; 0 at the peak
//   result 1  k     p       peak position (the first when no value exceeds 0)
//   result 2  v     p       largest perpetual value (0 when none exceeds 0)
#ifndef RINGTOOLS_RINGSMOOTH_CONTRACT_HPP
#define RINGTOOLS_RINGSMOOTH_CONTRACT_HPP

#include <cmath>
#include <cstddef>
#include <string>

#include "common/contract.hpp"
#include "common/profiles.hpp"
#include "ringsmooth/driver.hpp"

namespace ringsmooth {

enum Input { IN_Y, IN_R, IN_COUNT };
enum Output { OUT_A, OUT_K, OUT_V, OUT_COUNT };

// A call as a host hands it over: each argument as the host holds it.
struct Request {
  contract::ArrayView Y, R;
};

// A checked call.
struct Call {
  Profiles Y;
  double R = 0.0;
  bool rowOfProfiles = false;  // Y is one row of p > 1 columns: p one-period profiles
};

// Fills `call` from the request, or says why the call is refused.
inline contract::Refusal check(const Request& in, const contract::Vocabulary& words, Call& call) {
  if (auto r = common::checkProfiles(in.Y, IN_Y, words, call.Y, call.rowOfProfiles)) return r;
  if (auto r = contract::requireScalar(in.R, "R", IN_R, words)) return r;
  const double R = in.R.doubles()[0];
  // The repeated profile has a finite present value only when income further
  // ahead weighs less: at R = 1 the values divide by zero, below 1 they are
  // finite but meaningless, and an infinite R turns the path into NaN.
  if (!(R > 1.0) || std::isinf(R))
    return contract::refuse(contract::Reason::Value, "%s must exceed 1 (a finite gross interest factor); got %s.",
                            words.argument("R", IN_R).c_str(), words.number(R).c_str());
  call.R = R;
  return {};
}

}  // namespace ringsmooth

#endif
