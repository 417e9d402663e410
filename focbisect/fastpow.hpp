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
// Any other exponent: q = exp(y), y = e*log(b), each from a table of 16
// values and a short series:
//   log: b = 2^k * m, m in [0.703125, 1.40625) (integer operations on the
//        bits, exact). That range is cut into 16 pieces of equal width in the
//        bits, each with a centre c (an exact double: c = 1 for the piece
//        around 1) and log c rounded to nearest in a table. log m = log c +
//        2 atanh(s), s = (m-c)/(m+c), |s| <= 0.01539 < 2^-6, the odd series to
//        s^9; log b = (k*ln2 + log c) + log(m/c).
//   exp: n = round(16y/ln2), r = y - n*ln2/16, |r| <= 0.021662 (ln2/16 split
//        in two, the high part with 17 trailing zero bits so n*hi is exact);
//        Taylor to r^7; times 2^(j/16), j = n mod 16, from a table, its
//        exponent raised by (n - j)/16 in its bits.
// Error (relative, unless said; the constants below from 300-bit arithmetic,
// tools/fastpow_tables.py):
//   s carries 2u (m - c exact by Sterbenz, m + c and the quotient round).
//   The series' tail past s^9 is below s^10/11 < 0.001u of 2|s|; the terms
//   past 2s are below 2.6e-6 and carry 13u of their size, 0.0001u of
//   absolute error; so log(m/c) carries at most 3.01u, 0.093u absolutely.
//   log c carries u, k*ln2 1.32u (ln2 as a double is 0.31u off), and three
//   sums round. Against |log b|: for k = 0 around 1, log b = log(m/c)
//   alone (log c = 0, k*ln2 = 0): 3.01u. For k = 0 elsewhere |log m| >=
//   0.01574 and |log(m/c)| <= 1.016|log m|: 6.1u. For k != 0, |log b| >=
//   0.4918 |k| ln2 and >= 0.3409: 7.91u. So y = e*log b carries at most
//   8.92u|y|, and exp(y) loses 8.94u|y| from it.
//   exp: |n - 16y/ln2| <= 0.5 + 3.7e-12; r is off y - n*ln2/16 by at most
//   0.0434u absolutely; 1 + r + ... + r^7/7!, summed as 1 + (r + r^2 Q) with
//   its coefficients rounded, is within 1.07u of the polynomial (of which
//   1.05u the last two sums; Q = 1/2 + ... carries 1.52u, times r^2 < 4.7e-4)
//   and the truncation within 0.0111u, relative to exp(r) >= 0.9785; the table's
//   value and the last product round once each; raising the exponent is
//   exact while the result is normal. Together 3.13u.
//   So |q - b^e| <= (9|y| + 4)u * b^e: expLogBound(|y|).
// Taken only for bases that are positive, normal and finite, and |y| <= 707
// (the result and 2^((n-j)/16) normal, (n - j)/16 in [-1021, 1021]).
//
// Every other element (NaN, Inf, zero, negative, subnormal bases; a NaN or
// infinite exponent; a result near overflow or underflow) comes out NaN, which
// no decision accepts. tests/focbisect/fastpow_test.cpp checks the bounds on
// random and extreme arguments, and that the AVX-512, AVX2 and portable code
// agree to the bit.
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
inline double expLogBound(double absY) { return (9.0 * absY + 4.0) * kUnit; }
inline double productBound(double absE) { return (absE + 1.0) * kUnit; }

// Whether b^e is taken by multiplication.
inline bool byProducts(double e) { return std::fabs(e) <= kMaxProduct && e == std::floor(e); }

// The fast power of n elements: q[i] = b[i]^e, or NaN off its domain, and
// bound[i] its relative error bound. n a multiple of 8.
using Kernel = void (*)(const double* b, double e, double* q, double* bound, std::size_t n);

namespace detail {

// log c for the centres c of the 16 pieces of [0.703125, 1.40625) that the
// logarithm's reduction uses (c = 0.71875, 0.75, ..., 0.96875, 1, 1.0625,
// ..., 1.375), rounded to nearest; and 2^(j/16), j = 0..15, rounded to
// nearest. tools/fastpow_tables.py prints both from 300-bit arithmetic;
// the tests check them against the long double functions.
alignas(64) constexpr double kLogCentre[16] = {
    -0x1.522ae0738a3d8p-2, -0x1.269621134db92p-2, -0x1.f991c6cb3b379p-3, -0x1.a93ed3c8ad9e3p-3, -0x1.5bf406b543db2p-3,
    -0x1.1178e8227e47cp-3, -0x1.9335e5d594989p-4, -0x1.08598b59e3a07p-4, -0x1.0415d89e74444p-5, 0.0,
    0x1.f0a30c01162a6p-5,  0x1.e27076e2af2e6p-4,  0x1.5ff3070a793d4p-3,  0x1.c8ff7c79a9a22p-3,  0x1.1675cababa60ep-2,
    0x1.4618bc21c5ec2p-2};
alignas(64) constexpr double kExp2Sixteenths[16] = {
    0x1.0000000000000p+0, 0x1.0b5586cf9890fp+0, 0x1.172b83c7d517bp+0, 0x1.2387a6e756238p+0,
    0x1.306fe0a31b715p+0, 0x1.3dea64c123422p+0, 0x1.4bfdad5362a27p+0, 0x1.5ab07dd485429p+0,
    0x1.6a09e667f3bcdp+0, 0x1.7a11473eb0187p+0, 0x1.8ace5422aa0dbp+0, 0x1.9c49182a3f090p+0,
    0x1.ae89f995ad3adp+0, 0x1.c199bdd85529cp+0, 0x1.d5818dcfba487p+0, 0x1.ea4afa2a490dap+0};

// The bits of the reduction: b's bits plus kToOne carry b = 0.703125 (kStart)
// to 1.0's exponent field, so that bits 52.. are k + 1023 and bits 48..51 the
// piece; the piece's centre lies kHalfPiece above its start.
constexpr unsigned long long kStart = 0x3FE6800000000000ULL;  // 0.703125
constexpr unsigned long long kToOne = 0x3FF0000000000000ULL - kStart;
constexpr unsigned long long kHalfPiece = 1ULL << 47;

#if defined(__GNUC__)
// GCC/Clang vector types: eight elements (AVX-512), four (AVX2) or two
// (SSE2) per operation, the same roundings in the same order either way,
// hence the same bits. No function takes or returns a vector (each body is
// one loop over the elements), so no value of them crosses a call.
typedef double Doubles2 __attribute__((vector_size(16)));
typedef unsigned long long Bits2 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef unsigned long long Bits4 __attribute__((vector_size(32)));
typedef double Doubles8 __attribute__((vector_size(64)));
typedef unsigned long long Bits8 __attribute__((vector_size(64)));

// mask ? a : b, elementwise, for masks of all ones or all zeros.
#define RINGTOOLS_FASTPOW_SELECT(mask, a, b) ((D)(((mask) & (B)(a)) | (~(mask) & (B)(b))))
// One statement for each of the H vectors in flight: H independent chains
// of dependent operations, side by side (unrolled, so that the vectors stay
// in registers).
#define RINGTOOLS_FASTPOW_EACH _Pragma("GCC unroll 8") for (int h = 0; h < H; ++h)
// out = table[index & 15] elementwise: with eight elements under GCC one
// two-table permute (vpermi2pd; pair: the table as 16/L vectors), else one
// load each.
#if defined(__clang__)
#define RINGTOOLS_FASTPOW_PERMUTE 0
#else
#define RINGTOOLS_FASTPOW_PERMUTE 1
#endif
#define RINGTOOLS_FASTPOW_LOOKUP(out, table, pair, index)                                           \
  if constexpr (L == 8 && RINGTOOLS_FASTPOW_PERMUTE) {                                              \
    out = __builtin_shuffle(pair[0], pair[1], (index)&15);                                          \
  } else {                                                                                          \
    double looked[L];                                                                               \
    for (std::size_t l = 0; l < L; ++l) looked[l] = table[static_cast<std::size_t>(index[l] & 15)]; \
    std::memcpy(&out, looked, sizeof looked);                                                       \
  }

// H vectors of L elements per round, from `i` while a whole round fits;
// returns where it stopped.
template <class D, class B, int H>
__attribute__((always_inline)) inline std::size_t byExpLog(const double* base, double e, double* q, double* bound,
                                                           std::size_t i, std::size_t n) {
  constexpr std::size_t L = sizeof(D) / sizeof(double);
  const double kLn2 = 0x1.62e42fefa39efp-1;
  const double kSixteenOverLn2 = 0x1.71547652b82fep+4;
  const double kLn2By16Hi = 0x1.62e42fefa0000p-5;   // 17 trailing zero bits: n * it is exact for |n| < 2^17
  const double kLn2By16Lo = 0x1.cf79abc9e3b3ap-44;  // ln2/16 - kLn2By16Hi
  const double kShift = 0x1.8p52;                   // adding it rounds to an integer, kept in the low bits
  const D zero = {};
  const D nan = zero + std::numeric_limits<double>::quiet_NaN();
  const D smallest = zero + std::numeric_limits<double>::min(), largest = zero + std::numeric_limits<double>::max();
  D logPair[16 / L], expPair[16 / L];  // the tables as vectors, for the permute
  std::memcpy(logPair, kLogCentre, sizeof logPair);
  std::memcpy(expPair, kExp2Sixteenths, sizeof expPair);
  (void)logPair;
  (void)expPair;
  for (; i + L * H <= n; i += L * H) {
    D b[H], m[H], c[H], k[H], logC[H], s[H], z[H], p[H], y[H], shifted[H], t[H], scaled[H];
    RINGTOOLS_FASTPOW_EACH std::memcpy(&b[h], base + i + h * L, sizeof b[h]);
    // b = 2^k * m exactly, m in [0.703125, 1.40625); c the centre of m's piece.
    RINGTOOLS_FASTPOW_EACH {
      const B bits = (B)b[h];
      const B moved = bits + kToOne;
      const B exponent = moved >> 52;  // k + 1023
      m[h] = (D)(bits - (exponent << 52) + (1023ULL << 52));
      c[h] = (D)((moved & 0x000F000000000000ULL) + (kStart + kHalfPiece));
      k[h] = (D)(exponent | 0x4330000000000000ULL) - (0x1p52 + 1023.0);  // exact
      const B piece = moved >> 48;
      RINGTOOLS_FASTPOW_LOOKUP(logC[h], kLogCentre, logPair, piece);
    }
    RINGTOOLS_FASTPOW_EACH s[h] = (m[h] - c[h]) / (m[h] + c[h]);
    // p = 2/3 + 2z/5 + 2z^2/7 + 2z^3/9 in two halves (Estrin), so that the
    // chain from s to the power is short: a single agent waits on all of it.
    RINGTOOLS_FASTPOW_EACH z[h] = s[h] * s[h];
    RINGTOOLS_FASTPOW_EACH {
      const D low = z[h] * (2.0 / 5) + 2.0 / 3, high = z[h] * (2.0 / 9) + 2.0 / 7;
      p[h] = low + (z[h] * z[h]) * high;
    }
    // log(m/c) = 2s + (s z) p; log b = (k ln2 + log c) + log(m/c).
    RINGTOOLS_FASTPOW_EACH y[h] = ((k[h] * kLn2 + logC[h]) + ((s[h] + s[h]) + (s[h] * z[h]) * p[h])) * e;
    // exp y = 2^(n/16) * exp(t), n = round(16 y / ln2).
    RINGTOOLS_FASTPOW_EACH shifted[h] = y[h] * kSixteenOverLn2 + kShift;
    RINGTOOLS_FASTPOW_EACH {
      const D nReal = shifted[h] - kShift;
      t[h] = (y[h] - nReal * kLn2By16Hi) - nReal * kLn2By16Lo;
    }
    RINGTOOLS_FASTPOW_EACH {
      // 2^(j/16) with its exponent raised by (n - j)/16: n's bits from 48 up
      // are (n - j)/16 in the exponent field, once j's four bits are cleared.
      const B nBits = (B)shifted[h];
      D power;
      RINGTOOLS_FASTPOW_LOOKUP(power, kExp2Sixteenths, expPair, nBits);
      scaled[h] = (D)((B)power + ((nBits << 48) & 0xFFF0000000000000ULL));
    }
    // exp t = 1 + (t + t^2 Q), Q = (1/2 + t/6) + t^2 (1/24 + t/120) + t^4 (1/720 + t/5040)
    // (Estrin: three short chains side by side instead of one of seven steps).
    RINGTOOLS_FASTPOW_EACH {
      const D t2 = t[h] * t[h];
      const D first = t[h] * (1.0 / 6.0) + 0.5, second = t[h] * (1.0 / 120.0) + 1.0 / 24.0,
              third = t[h] * (1.0 / 5040.0) + 1.0 / 720.0;
      const D tail = (first + t2 * second) + (t2 * t2) * third;  // Q
      p[h] = 1.0 + (t[h] + t2 * tail);
    }
    RINGTOOLS_FASTPOW_EACH {
      const D absY = (D)((B)y[h] & 0x7FFFFFFFFFFFFFFFULL);
      const B ok = (B)(b[h] >= smallest) & (B)(b[h] <= largest) & (B)(absY <= kMaxY);
      const D result = RINGTOOLS_FASTPOW_SELECT(ok, scaled[h] * p[h], nan);
      const D bounds = (9.0 * absY + 4.0) * kUnit;  // expLogBound
      std::memcpy(q + i + h * L, &result, sizeof result);
      std::memcpy(bound + i + h * L, &bounds, sizeof bounds);
    }
  }
  return i;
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

#undef RINGTOOLS_FASTPOW_LOOKUP
#undef RINGTOOLS_FASTPOW_PERMUTE
#undef RINGTOOLS_FASTPOW_EACH
#undef RINGTOOLS_FASTPOW_SELECT

// Rounds of H vectors, then the last elements (fewer than H*L, a multiple of 8) eight at a time.
template <class D, class B, int H>
__attribute__((always_inline)) inline void powers(const double* b, double e, double* q, double* bound, std::size_t n) {
  constexpr int kEight = 8 / static_cast<int>(sizeof(D) / sizeof(double));
  if (fastpow::byProducts(e)) {
    byProducts<D, B>(b, e, q, bound, n);
  } else {
    const std::size_t done = byExpLog<D, B, H>(b, e, q, bound, 0, n);
    if (H != kEight) byExpLog<D, B, kEight>(b, e, q, bound, done, n);
  }
}

inline void portable(const double* b, double e, double* q, double* bound, std::size_t n) {
  powers<Doubles2, Bits2, 4>(b, e, q, bound, n);
}

#if defined(__x86_64__) || defined(__i386__)
#define RINGTOOLS_FASTPOW_X86 1
__attribute__((target("avx2"))) inline void avx2(const double* b, double e, double* q, double* bound, std::size_t n) {
  powers<Doubles4, Bits4, 4>(b, e, q, bound, n);
}
__attribute__((target("avx512f,avx512dq"))) inline void avx512(const double* b, double e, double* q, double* bound,
                                                               std::size_t n) {
  powers<Doubles8, Bits8, 2>(b, e, q, bound, n);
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

// The kernel for this processor: AVX-512 or AVX2 where it has them (no FMA:
// the same roundings as the portable code, hence the same bits).
inline Kernel best() {
#if defined(RINGTOOLS_FASTPOW_X86)
  static const Kernel chosen = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") ? detail::avx512
                               : __builtin_cpu_supports("avx2")                                        ? detail::avx2
                                                                : detail::portable;
  return chosen;
#else
  return detail::portable;
#endif
}

}  // namespace fastpow
}  // namespace focbisect

#endif
