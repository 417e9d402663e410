// A bisection step decided from fast powers, when they settle it: the two
// comparisons a step makes (rhs > u, which end moves; 1e-6 > |u - rhs|,
// whether it is the last) give the same answers as with the library pow, or
// the verdict says they might not.
//
// The reference computes, with p_j the library's c'_j^-sigma and p = c^-sigma,
//   rhs = sum_j (bR * p_j) * P_j  (in order of j),  u = p,
// and the step computes the same with fast powers q_j, q, each within a
// relative delta of the library's: delta = (fast bound) + (library bound),
// the fast bound twice the largest the fast power proves for the step's
// ns + 1 powers, the library's 2u (one ulp; glibc's pow is within 0.52 ulp).
// That is the one assumption made about the library; the spare factors (2 on
// the fast bound, 2 on the margin) leave room for a pow a few ulps worse.
// Then:
//  - Each of the two sums is within gamma = (ns + 1)u / (1 - (ns + 1)u) of
//    sum_j |bR p_j P_j| (ns rounded products, ns - 1 rounded additions; sums
//    of subnormals are exact and products lose at most 2^-1075 each, which
//    the additive 2^-1000 covers), and the exact sums differ by at most delta
//    times it; so |rhs_fast - rhs| <= (delta + 2.0001 gamma) * A, A the exact
//    sum of |bR p_j P_j| <= 1.00001 * (the computed sum of |terms|). And
//    |u_fast - u| <= 1.00001 * delta * |u_fast|.
//  - So E = 1.0001 * (delta + 2(ns+1)u * 1.0001) * (sum|terms| + |u_fast|) +
//    2^-1000 bounds |(rhs_fast - u_fast) - (rhs - u)|; the margin M is 4 * E's
//    leading part, at least 2E after its own few roundings.
//  - Sign: fl(rhs_fast - u_fast) > M gives rhs - u > M(1 - u) - M/2 > 0; < -M
//    gives rhs - u < 0. A NaN anywhere fails every comparison below.
//  - Tolerance T = 1e-6 (a double): the reference asks T > fl(|u - rhs|), and
//    rounding is monotone, so |u - rhs| < T(1 - 2u) (at most the double below
//    T) means done, |u - rhs| >= T means not. |d| + M < T(1 - 2^-48) and
//    |d| - M > T(1 + 2^-48), with d = fl(rhs_fast - u_fast), each imply one
//    (the 2^-48 covers the roundings of d, of the sum and of the difference).
//    Not done with |d| - M > T > 0 also settles the sign.
// A done step needs nothing more (its residual is 0, its c the midpoint); a
// step that is not done needs only its sign, except the last allowed step,
// whose residual |u - rhs| must come from the library pow.
#ifndef RINGTOOLS_FOCBISECT_VERDICT_HPP
#define RINGTOOLS_FOCBISECT_VERDICT_HPP

#include "common/fp.hpp"  // first: no contraction of a*b + c into one rounding

#include <cmath>
#include <limits>

#include "focbisect/fastpow.hpp"

namespace focbisect {

constexpr double kTolerance = 1e-6;  // converged once |c^-sigma - rhs| is below this (absolute)

struct Verdict {
  bool sure;  // down and done are what the library pow would give
  int down;   // rhs > u: hi moves down to c
  int done;   // 1e-6 > |u - rhs|
};

// From the fast sum rhs, the sum of the absolute values of its terms, the fast
// u, the largest relative error bound among the step's ns + 1 fast powers, and ns.
inline Verdict verdict(double rhs, double absSum, double u, double maxBound, int ns) {
  const double unit = fastpow::kUnit, kLargest = std::numeric_limits<double>::max();
  const double delta = 2.0 * maxBound + 2.0 * unit;
  const double margin = 4.0 * (delta + (2.0 * ns + 4.0) * unit) * (absSum + std::fabs(u)) + 0x1p-1000;
  const double d = rhs - u;
  const double gap = std::fabs(d);
  const bool doneSure = gap + margin < kTolerance * (1.0 - 0x1p-48);
  const bool goOnSure = gap - margin > kTolerance * (1.0 + 0x1p-48);
  // Only finite sums and a positive finite margin carry the argument above
  // (a NaN fails every comparison; an infinite sum is no sum of finite terms).
  const bool finite = gap <= kLargest && margin > 0.0 && margin <= kLargest;
  return Verdict{finite && (doneSure || goOnSure), d > 0.0 ? 1 : 0, doneSure ? 1 : 0};
}

}  // namespace focbisect

#endif
