// A fast b^e for many bases and one exponent, with a proven bound on its
// relative error, for deciding bisection steps (focbisect/verdict.hpp). Its
// values never reach a result: a step whose decision the bound cannot settle
// is decided again with the library pow. Each element comes with its own
// bound; u = 2^-53 below, every operation rounds once to nearest (no
// contraction into fused multiply-adds, no -ffast-math).
//
// An integer exponent, |e| <= 64 (sigma = 1, 2, 3, ...): b^|e| by squaring
// and multiplying, and for e < 0 its reciprocal. Any chain of multiplications
// from the exact b to b^n rounds at most n - 1 times along any path (the
// product of approximations of b^i and b^j, each carrying at most i - 1 and
// j - 1 roundings, carries at most i + j - 1; the first factor 1 is exact), so
// its relative error is at most gamma(n-1) = (n-1)u/(1-(n-1)u); the
// reciprocal adds one rounding: |q - b^e| <= gamma(|e|) b^e < (|e| + 1)u b^e.
// Taken only when b and the computed b^|e| lie in [2^-1020, 2^1020], so that
// every intermediate (between b and b^|e|) and the reciprocal stay normal.
// e = 0 gives exactly 1.
//
// Any other exponent: q = exp(y), y = e*log(b), both by polynomials on
// reduced arguments:
//   log: b = 2^k * m with m in [sqrt(2)/2, sqrt(2)]; log m = 2 atanh(s),
//        s = (m-1)/(m+1), |s| <= 0.1716, z = s^2 <= 0.02944, the odd series to
//        s^19; log b = k*ln2 + log m.
//   exp: y = n*ln2 + r, n = round(y/ln2), |r| <= 0.3466 (ln2 split in two, the
//        high part with 21 trailing zero bits so n*ln2hi is exact); Taylor to
//        r^13; times 2^n built from its bits.
// Error:
//   s carries 2u (f = m-1 exact by Sterbenz, m+1 and the quotient round), z 5u;
//   the series' tail past s^19 is below 2|s| z^10/(21(1-z)) < 0.22u * 2|s|; the
//   correction s*r (|r| <= 0.0202) carries about 11u of its own size, so at
//   most 0.12u of 2|s|; with the final sum, log m is off by at most
//   (2 + 0.12 + 0.22 + 1.01)u|log m| < 3.4u|log m|. k*ln2 carries 1.3u; as
//   |log m| <= ln2/2 <= |k ln2|/2 there is no cancellation (|log b| >=
//   |k ln2|/2), so log b carries at most 1.3u*2 + 3.4u + u = 7u, and y = e*log b
//   at most 8u|y| absolutely.
//   exp: r is off r* = y - n ln2 by at most 0.71u (two subtractions of results
//   below 0.35, and n*ln2lo, |n| <= 1021); the Horner sum of 1 + r + ... +
//   r^13/13! has relative error below 4.1u (inner sum in [0.84, 1.19], |r| <=
//   0.3466, exp(r) >= 0.707) and the truncation below 0.1u; scaling by 2^n is
//   exact while the result is normal.
//   So |q - b^e| <= (8|y| + 5)u * b^e: expLogBound(|y|).
// Taken only for bases that are positive, normal and finite, and |y| <= 707
// (the result and 2^n normal, n in [-1021, 1021]).
//
// Every other element (NaN, Inf, zero, negative, subnormal bases; a NaN or
// infinite exponent; a result near overflow or underflow) comes out NaN, which
// no decision accepts. tests/focbisect/fastpow_test.cpp checks the bounds on
// random and extreme arguments, and that the AVX2 and the portable code agree
// to the bit.
#ifndef RINGTOOLS_FOCBISECT_FASTPOW_HPP
#define RINGTOOLS_FOCBISECT_FASTPOW_HPP

#include "common/fp.hpp"  // first: no contraction of a*b + c into one rounding

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace focbisect {
namespace fastpow {

constexpr double kUnit = 0x1p-53;  // u: the relative error of one rounding to nearest
constexpr double kMaxY = 707.0;    // |e*log b| up to this: the result and 2^n stay normal

constexpr double kMaxProduct = 64.0;  // integer exponents up to this by multiplication

// The proven bounds above: |q - b^e| <= bound * b^e.
inline double expLogBound(double absY) { return (8.0 * absY + 5.0) * kUnit; }
inline double productBound(double absE) { return (absE + 1.0) * kUnit; }

// Whether b^e is taken by multiplication.
inline bool byProducts(double e) { return std::fabs(e) <= kMaxProduct && e == std::floor(e); }

// The fast power of n elements: q[i] = b[i]^e, or NaN off its domain, and
// bound[i] its relative error bound. n a multiple of 8.
using Kernel = void (*)(const double* b, double e, double* q, double* bound, std::size_t n);

namespace detail {

#if defined(__GNUC__)
// GCC/Clang vector types: four elements (AVX2) or two (SSE2) per operation,
// the same roundings in the same order either way, hence the same bits. No
// function takes or returns a vector (each body is one loop over the
// elements), so no value of them crosses a call.
typedef double Doubles2 __attribute__((vector_size(16)));
typedef unsigned long long Bits2 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef unsigned long long Bits4 __attribute__((vector_size(32)));

// mask ? a : b, elementwise, for masks of all ones or all zeros.
#define RINGTOOLS_FASTPOW_SELECT(mask, a, b) ((D)(((mask) & (B)(a)) | (~(mask) & (B)(b))))
// One statement for each of the H vectors in flight: H independent chains
// of dependent operations, side by side.
#define RINGTOOLS_FASTPOW_EACH for (int h = 0; h < H; ++h)

// 8 elements per round: H vectors of 8/H elements each.
template <class D, class B, int H>
__attribute__((always_inline)) inline void byExpLog(const double* base, double e, double* q, double* bound,
                                                    std::size_t n) {
  constexpr std::size_t L = sizeof(D) / sizeof(double);
  static_assert(L * H == 8, "eight elements per round");
  const double kSqrt2 = 0x1.6a09e667f3bcdp+0;
  const double kLn2 = 0x1.62e42fefa39efp-1;
  const double kInvLn2 = 0x1.71547652b82fep+0;
  const double kLn2Hi = 0x1.62e42feep-1;        // 6.93147180369123816490e-01, 21 trailing zero bits
  const double kLn2Lo = 0x1.a39ef35793c76p-33;  // ln2 - kLn2Hi
  const double kShift = 0x1.8p52;               // adding it rounds to an integer, kept in the low bits
  const unsigned long long kShiftBits = 0x4338000000000000ULL;
  const D zero = {};
  const D nan = zero + std::numeric_limits<double>::quiet_NaN();
  const D smallest = zero + std::numeric_limits<double>::min(), largest = zero + std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < n; i += 8) {
    D b[H], m[H], k[H], s[H], z[H], r[H], y[H], shifted[H], t[H], p[H];
    RINGTOOLS_FASTPOW_EACH std::memcpy(&b[h], base + i + h * L, sizeof b[h]);
    // log b = k*ln2 + log m, m = b / 2^k in [1, 2), moved to [sqrt2/2, sqrt2].
    RINGTOOLS_FASTPOW_EACH {
      const B bitsB = (B)b[h];
      m[h] = (D)((bitsB & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
      k[h] = (D)((bitsB >> 52) | 0x4330000000000000ULL) - (0x1p52 + 1023.0);  // exact
      const B big = (B)(m[h] > kSqrt2);
      m[h] = RINGTOOLS_FASTPOW_SELECT(big, m[h] * 0.5, m[h]);
      k[h] = RINGTOOLS_FASTPOW_SELECT(big, k[h] + 1.0, k[h]);
    }
    RINGTOOLS_FASTPOW_EACH s[h] = (m[h] - 1.0) / (m[h] + 1.0);
    RINGTOOLS_FASTPOW_EACH z[h] = s[h] * s[h];
    RINGTOOLS_FASTPOW_EACH r[h] = z[h] * (2.0 / 19) + 2.0 / 17;
    RINGTOOLS_FASTPOW_EACH r[h] = r[h] * z[h] + 2.0 / 15;
    RINGTOOLS_FASTPOW_EACH r[h] = r[h] * z[h] + 2.0 / 13;
    RINGTOOLS_FASTPOW_EACH r[h] = r[h] * z[h] + 2.0 / 11;
    RINGTOOLS_FASTPOW_EACH r[h] = r[h] * z[h] + 2.0 / 9;
    RINGTOOLS_FASTPOW_EACH r[h] = r[h] * z[h] + 2.0 / 7;
    RINGTOOLS_FASTPOW_EACH r[h] = r[h] * z[h] + 2.0 / 5;
    RINGTOOLS_FASTPOW_EACH r[h] = r[h] * z[h] + 2.0 / 3;
    RINGTOOLS_FASTPOW_EACH r[h] = r[h] * z[h];
    RINGTOOLS_FASTPOW_EACH y[h] = (k[h] * kLn2 + ((s[h] + s[h]) + s[h] * r[h])) * e;
    // exp y = 2^n * exp(t), n = round(y / ln2).
    RINGTOOLS_FASTPOW_EACH shifted[h] = y[h] * kInvLn2 + kShift;
    RINGTOOLS_FASTPOW_EACH {
      const D nReal = shifted[h] - kShift;
      t[h] = (y[h] - nReal * kLn2Hi) - nReal * kLn2Lo;
    }
    RINGTOOLS_FASTPOW_EACH p[h] = t[h] * (1.0 / 6227020800.0) + 1.0 / 479001600.0;  // 1/13!, 1/12!
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 39916800.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 3628800.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 362880.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 40320.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 5040.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 720.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 120.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 24.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0 / 6.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 0.5;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0;
    RINGTOOLS_FASTPOW_EACH p[h] = p[h] * t[h] + 1.0;
    RINGTOOLS_FASTPOW_EACH {
      const D scale = (D)(((B)shifted[h] - kShiftBits + 1023ULL) << 52);  // 2^n
      const D absY = (D)((B)y[h] & 0x7FFFFFFFFFFFFFFFULL);
      const B ok = (B)(b[h] >= smallest) & (B)(b[h] <= largest) & (B)(absY <= kMaxY);
      const D result = RINGTOOLS_FASTPOW_SELECT(ok, p[h] * scale, nan);
      const D bounds = (8.0 * absY + 5.0) * kUnit;  // expLogBound
      std::memcpy(q + i + h * L, &result, sizeof result);
      std::memcpy(bound + i + h * L, &bounds, sizeof bounds);
    }
  }
}

// e an integer, |e| <= kMaxProduct: a short chain, one vector at a time.
template <class D, class B>
__attribute__((always_inline)) inline void byProducts(const double* base, double e, double* q, double* bound,
                                                      std::size_t n) {
  constexpr std::size_t L = sizeof(D) / sizeof(double);
  const unsigned power = static_cast<unsigned>(std::fabs(e));
  const D zero = {};
  const D one = zero + 1.0, nan = zero + std::numeric_limits<double>::quiet_NaN();
  const D smallest = zero + 0x1p-1020, largest = zero + 0x1p1020;
  const D bounds = zero + productBound(std::fabs(e));
  for (std::size_t i = 0; i < n; i += L) {
    D b;
    std::memcpy(&b, base + i, sizeof b);
    D acc = one, square = b;  // acc * square^k = b^power: k's bits, lowest first
    for (unsigned k = power;;) {
      if (k & 1u) acc = acc * square;
      k >>= 1;
      if (k == 0) break;
      square = square * square;
    }
    const B ok = (B)(b >= smallest) & (B)(b <= largest) & (B)(acc >= smallest) & (B)(acc <= largest);
    const D result = RINGTOOLS_FASTPOW_SELECT(ok, e < 0 ? one / acc : acc, nan);
    std::memcpy(q + i, &result, sizeof result);
    std::memcpy(bound + i, &bounds, sizeof bounds);
  }
}

#undef RINGTOOLS_FASTPOW_EACH
#undef RINGTOOLS_FASTPOW_SELECT

template <class D, class B, int H>
__attribute__((always_inline)) inline void powers(const double* b, double e, double* q, double* bound, std::size_t n) {
  if (fastpow::byProducts(e)) {
    byProducts<D, B>(b, e, q, bound, n);
  } else {
    byExpLog<D, B, H>(b, e, q, bound, n);
  }
}

inline void portable(const double* b, double e, double* q, double* bound, std::size_t n) {
  powers<Doubles2, Bits2, 4>(b, e, q, bound, n);
}

#if defined(__x86_64__) || defined(__i386__)
#define RINGTOOLS_FASTPOW_AVX2 1
__attribute__((target("avx2"))) inline void avx2(const double* b, double e, double* q, double* bound, std::size_t n) {
  powers<Doubles4, Bits4, 2>(b, e, q, bound, n);
}
#endif

#else
// Without vector types: the library pow itself, which is within any bound
// of itself (every step is then settled by the library's values, as before).
inline void portable(const double* b, double e, double* q, double* bound, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    q[i] = std::pow(b[i], e);
    bound[i] = 0.0;
  }
}
#endif

}  // namespace detail

// The kernel for this processor: AVX2 where it has it (no FMA: the same
// roundings as the portable code, hence the same bits).
inline Kernel best() {
#if defined(RINGTOOLS_FASTPOW_AVX2)
  static const Kernel chosen = __builtin_cpu_supports("avx2") ? detail::avx2 : detail::portable;
  return chosen;
#else
  return detail::portable;
#endif
}

}  // namespace fastpow
}  // namespace focbisect

#endif
