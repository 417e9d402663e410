// The fast power that bisection steps are decided from, its error bounds,
// the margins of the decisions, and the driver with a fast power that is off
// by its whole bound: the results keep the reference's bits.
#include "focbisect/fastpow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.hpp"
#include "focbisect/bisect.hpp"
#include "focbisect/product.hpp"
#include "focbisect/reference.hpp"
#include "focbisect/verdict.hpp"

namespace {

using testbits::bitsEqual;
using testbits::sameBits;
using Vec = std::vector<double>;
namespace fastpow = focbisect::fastpow;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const double u = fastpow::kUnit;

// The fast power of a whole vector (padded to the kernel's multiple of 8).
struct Powers {
  Vec q, bound;
};
Powers powers(fastpow::Kernel kernel, const Vec& b, double e) {
  Vec in = b;
  in.resize((b.size() + 7) / 8 * 8, 1.0);
  Powers out{Vec(in.size()), Vec(in.size())};
  kernel(in.data(), e, out.q.data(), out.bound.data(), in.size());
  out.q.resize(b.size());
  out.bound.resize(b.size());
  return out;
}

std::vector<fastpow::Kernel> kernels() {
  std::vector<fastpow::Kernel> k = {fastpow::detail::portable};
#if defined(RINGTOOLS_FASTPOW_X86)
  if (__builtin_cpu_supports("avx2")) k.push_back(fastpow::detail::avx2);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) k.push_back(fastpow::detail::avx512);
#endif
  return k;
}

// Bases of every kind the reduction meets: log-uniform over the whole normal
// range, next to 1, to the switch at sqrt(2) and its half, to powers of two,
// and at the ends of the normal range.
Vec bases(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> expo(-1021.0, 1022.0), unit(0.0, 1.0);
  Vec b;
  for (int i = 0; i < 4000; ++i) b.push_back(std::exp2(expo(rng)) * (1 + unit(rng)));
  for (int i = 0; i < 4000; ++i) b.push_back(0.05 + 20 * unit(rng));  // consumptions as bisection meets them
  for (double centre : {1.0, std::sqrt(2.0), std::sqrt(0.5), 2.0, 0.5, 1024.0, 0x1p-1022, 0x1p1023}) {
    double x = centre;
    for (int k = 0; k < 40; ++k) x = std::nextafter(x, 0.0);
    for (int k = 0; k < 80; ++k, x = std::nextafter(x, inf)) b.push_back(x);
  }
  b.push_back(std::numeric_limits<double>::max());
  b.push_back(std::numeric_limits<double>::min());
  return b;
}

// Whether the fast power may take b^e at all (else it must give NaN).
bool inDomain(double b, double e) {
  if (!(b >= std::numeric_limits<double>::min() && b <= std::numeric_limits<double>::max())) return false;
  if (fastpow::byProducts(e)) {
    const double p = std::pow(b, std::fabs(e));
    return b >= 0x1p-1020 && b <= 0x1p1020 && p >= 0x1p-1019 && p <= 0x1p1019;
  }
  return std::isfinite(e) && std::fabs(e * std::log(b)) <= fastpow::kMaxY * (1 - 1e-9);
}

// Where the fast power takes b^e, it is within its bound of the exact power,
// so within bound + 2u of the library's (one ulp). Off its domain it gives NaN.
TEST(FocbisectFastPower, WithinItsBoundOfTheLibraryPowOrNaN) {
  std::mt19937_64 rng(201);
  const Vec b = bases(rng);
  const double exponents[] = {-2,  -1,   -3,   1,    2,   -64,   64,     0,      -0.0, -65,  65,   -0.5,
                              0.5, -1.5, -2.5, -7.3, 3.7, -1e-9, 1e-300, -30.25, 300,  -1e6, 1e300};
  for (fastpow::Kernel kernel : kernels()) {
    for (double e : exponents) {
      SCOPED_TRACE("e " + std::to_string(e));
      const Powers f = powers(kernel, b, e);
      for (std::size_t i = 0; i < b.size(); ++i) {
        const double p = std::pow(b[i], e);
        if (std::isnan(f.q[i])) {
          // Only at the edges of the domain may an element be refused that the check above admits.
          ASSERT_FALSE(inDomain(b[i], e) && std::fabs(std::log2(p)) < 1000) << std::hexfloat << b[i];
          continue;
        }
        const double limit = (f.bound[i] + 2 * u) * p;
        ASSERT_LE(std::fabs(f.q[i] - p), limit) << std::hexfloat << "b " << b[i] << ", q " << f.q[i] << ", pow " << p;
        if (fastpow::byProducts(e)) {
          ASSERT_EQ(f.bound[i], fastpow::productBound(std::fabs(e)));
        }
        if (e == 0) {
          ASSERT_EQ(f.q[i], 1.0);  // exactly, as pow gives
        }
      }
    }
  }
}

// Bases where the exp/log reduction is at its edges: the ends and centres of
// the 16 pieces of [0.703125, 1.40625) and their neighbours, at exponents k
// from the smallest to the largest; and, for the exponent e, bases whose y =
// e log b puts 16y/ln2 next to a half-integer (|r| at its largest, n rounding
// either way) or |y| next to 707 (the domain's edge).
Vec edgeBases(double e) {
  Vec b;
  auto around = [&](double centre, int ulps) {
    double x = centre;
    for (int k = 0; k < ulps; ++k) x = std::nextafter(x, 0.0);
    for (int k = 0; k < 2 * ulps + 1; ++k, x = std::nextafter(x, inf))
      if (x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max()) b.push_back(x);
  };
  for (int piece = 0; piece <= 32; ++piece) {  // even: an end; odd: a centre
    const double m = piece <= 19 ? 0.703125 + piece * 0x1p-6 : 1 + (piece - 19) * 0x1p-5;  // 19: 1, the centre
    for (int k : {-1021, -500, -30, -2, -1, 0, 1, 2, 30, 500, 1022}) around(std::ldexp(m, k), 3);
  }
  const long double ln2 = std::log(2.0L);
  for (int n = -16300; n <= 16300; n += 97) around(static_cast<double>(std::exp((n + 0.5L) * ln2 / 16 / e)), 2);
  for (long double edge : {707.0L, -707.0L}) around(static_cast<double>(std::exp(edge / e)), 4);
  return b;
}

// The tables the exp/log power reads are its values rounded to nearest,
// which its error bound counts on: each within half an ulp of the long
// double value (64 bits, itself within an ulp of its own).
TEST(FocbisectFastPower, TablesHoldTheRoundedValues) {
  namespace d = fastpow::detail;
  for (int i = 0; i < 16; ++i) {
    const unsigned long long bits = d::kStart + (2ULL * i + 1) * d::kHalfPiece;
    double centre;
    std::memcpy(&centre, &bits, sizeof centre);
    EXPECT_EQ(centre, i < 9 ? 0.703125 + (2 * i + 1) * 0x1p-6 : 1 + (i - 9) * 0x1p-4) << "piece " << i;
    const long double logs[] = {std::log(static_cast<long double>(centre)), std::exp2(i / 16.0L)};
    const double table[] = {d::kLogCentre[i], d::kExp2Sixteenths[i]};
    for (int t = 0; t < 2; ++t) {
      const long double exact = logs[t];
      const long double ulp =
          std::nextafter(static_cast<double>(std::fabs(exact)), inf) - static_cast<double>(std::fabs(exact));
      EXPECT_LE(std::fabs(table[t] - exact), (0.5L + 0x1p-9L) * ulp) << (t == 0 ? "log centre " : "2^(j/16) ") << i;
    }
  }
  EXPECT_EQ(d::kLogCentre[9], 0.0);  // the piece around 1 has centre 1: log b of b near 1 without cancellation
}

// Against the exact power (long double, 11 more bits): within the bound the
// fast power states for each element, on random bases and on the edges of
// its reductions; NaN only outside its domain.
TEST(FocbisectFastPower, ExpLogWithinItsBoundOfTheExactPower) {
  std::mt19937_64 rng(206);
  const Vec random = bases(rng);
  double worst = 0;  // the largest error seen, as a share of its bound
  for (fastpow::Kernel kernel : kernels()) {
    for (double e : {-1.5, -2.7, -0.5, 0.3, 1.5, -7.3, -30.25, -0.001, 45.5}) {
      SCOPED_TRACE("e " + std::to_string(e));
      Vec b = edgeBases(e);
      b.insert(b.end(), random.begin(), random.end());
      const Powers f = powers(kernel, b, e);
      for (std::size_t i = 0; i < b.size(); ++i) {
        const long double exact = std::pow(static_cast<long double>(b[i]), static_cast<long double>(e));
        if (std::isnan(f.q[i])) {
          ASSERT_FALSE(inDomain(b[i], e) && std::fabs(std::log2(exact)) < 1000) << std::hexfloat << b[i];
          continue;
        }
        const long double error = std::fabs(f.q[i] - exact), allowed = f.bound[i] * exact;
        ASSERT_LE(error, allowed + 0x1p-62L * exact) << std::hexfloat << "b " << b[i] << ", q " << f.q[i];
        worst = std::max(worst, static_cast<double>(error / allowed));
      }
    }
  }
  RecordProperty("largest error over its bound", std::to_string(worst));
}

TEST(FocbisectFastPower, SpecialBasesAndExponentsGiveNaN) {
  const double sub = std::numeric_limits<double>::denorm_min();
  const Vec b = {nan, inf, -inf, 0.0, -0.0, -1.0, -2.0, sub, 0x1p-1030, -sub, 1.0, 2.0, 1e300, 1e-300, 0.5, 3.0};
  struct Case {
    double e;
    std::vector<int> finite;  // the elements of b the fast power takes
  } cases[] = {
      {-2, {10, 11, 14, 15}},  // 1e300^2 overflows, 1e-300^2 underflows
      {-1, {10, 11, 12, 13, 14, 15}},
      {0, {10, 11, 12, 13, 14, 15}},
      {-1.5, {10, 11, 14, 15}},  // |y| = 1036 for 1e300 and 1e-300: beyond 707
      {nan, {}},
      {inf, {}},
      {-inf, {}},
      {-1e300, {10}},  // |y| huge but for b = 1, whose log is exactly 0: y = -0, q = 1
  };
  for (fastpow::Kernel kernel : kernels()) {
    for (const Case& c : cases) {
      SCOPED_TRACE("e " + std::to_string(c.e));
      const Powers f = powers(kernel, b, c.e);
      for (std::size_t i = 0; i < b.size(); ++i) {
        bool taken = false;
        for (int k : c.finite) taken |= static_cast<std::size_t>(k) == i;
        EXPECT_EQ(!std::isnan(f.q[i]), taken) << "element " << i << ", b " << b[i] << ", q " << f.q[i];
      }
    }
  }
}

// The AVX-512, AVX2 and portable code do the same roundings in the same order.
TEST(FocbisectFastPower, VectorAndPortableCodeGiveTheSameBits) {
  const std::vector<fastpow::Kernel> k = kernels();
  if (k.size() < 2) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937_64 rng(202);
  const Vec b = bases(rng);
  for (std::size_t v = 1; v < k.size(); ++v) {
    for (double e : {-2.0, -1.0, -0.5, -1.5, -3.7, 0.0, 2.0, 5.25}) {
      const Powers a = powers(k[0], b, e), f = powers(k[v], b, e);
      EXPECT_TRUE(bitsEqual(a.q, f.q)) << "kernel " << v << ", e " << e;
      EXPECT_TRUE(bitsEqual(a.bound, f.bound)) << "kernel " << v << ", e " << e;
    }
  }
}

// ---- the decision margins ------------------------------------------------

// A step's sums as the reference makes them from the library's powers p, and
// as the step makes them from powers each off by the largest relative error
// the verdict allows for (delta = 2 * bound + 2u), in the direction that
// pulls rhs - u towards the threshold being tested or away from it.
TEST(FocbisectVerdict, NeverSureOfADecisionTheLibraryPowWouldTakeOtherwise) {
  std::mt19937_64 rng(203);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double T = 1e-6;
  long sure = 0, cases = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int ns = 1 + static_cast<int>(rng() % 10);
    const double bound = trial % 3 == 0 ? fastpow::productBound(2) : fastpow::expLogBound(20 * unit(rng));
    const double delta = 2 * bound + 2 * u;
    const double bR = 0.9 + 0.2 * unit(rng), scale = std::exp2(-20 + 30 * unit(rng));
    Vec p(ns), P(ns);
    for (int j = 0; j < ns; ++j) {
      p[j] = scale * (0.5 + unit(rng));
      P[j] = unit(rng);
    }
    double rhs = 0;
    for (int j = 0; j < ns; ++j) rhs = rhs + (bR * p[j]) * P[j];
    // u at, and a few ulps either side of, rhs + g for gaps g around 0 and +-T.
    const double gaps[] = {0, T * 0.5, T, -T, T * (1 + 1e-9), T * (1 - 1e-9), -T * (1 + 1e-12), T * 2, -T * 3};
    for (double g : gaps) {
      double uExact = rhs + g;
      for (int k = 0; k < 6; ++k) uExact = std::nextafter(uExact, -inf);
      for (int k = 0; k < 12; ++k, uExact = std::nextafter(uExact, inf)) {
        if (!(uExact > 0)) continue;
        const bool down = rhs > uExact, done = 1e-6 > std::fabs(uExact - rhs);
        for (int sign : {-1, 1}) {
          double rhsFast = 0, absSum = 0;
          for (int j = 0; j < ns; ++j) {
            const double term = (bR * (p[j] * (1 + sign * delta))) * P[j];
            rhsFast = rhsFast + term;
            absSum = absSum + std::fabs(term);
          }
          const double uFast = uExact * (1 - sign * delta);
          const focbisect::Verdict v = focbisect::verdict(rhsFast, absSum, uFast, bound, ns);
          ++cases;
          if (!v.sure) continue;
          ++sure;
          ASSERT_EQ(v.done, done ? 1 : 0) << "trial " << trial << ", gap " << g << ", k " << k;
          if (!done) {
            ASSERT_EQ(v.down, down ? 1 : 0) << "trial " << trial << ", gap " << g << ", k " << k;
          }
        }
      }
    }
  }
  // The margins are not so wide that the fast powers never settle a step: the
  // gaps of 0, T/2, 2T and 3T (4 of 9) are settled whenever u is of order 1 or less.
  EXPECT_GT(sure, cases / 4);
}

TEST(FocbisectVerdict, NaNAndInfinityAreNeverSure) {
  for (double x : {nan, inf, -inf}) {
    SCOPED_TRACE(x);
    EXPECT_FALSE(focbisect::verdict(x, 1, 1, 0, 2).sure);
    EXPECT_FALSE(focbisect::verdict(1, x, 1, 0, 2).sure);
    EXPECT_FALSE(focbisect::verdict(1, 1, x, 0, 2).sure);
    EXPECT_FALSE(focbisect::verdict(1, 1, 1, x, 2).sure);
  }
  EXPECT_TRUE(focbisect::verdict(1, 1, 1.5, 0, 2).sure);  // a plain case is settled
}

// ---- the driver with a fast power off by its bound ------------------------

// How the test's fast power errs: every power raised by its bound, every one
// lowered, the terms of rhs raised and u lowered (or the reverse), a sign
// drawn per element; or a fault far beyond any bound (1e-3 relative).
enum class Err { Up, Down, RhsUp, RhsDown, Random, Fault };
Err gErr = Err::Up;
std::size_t gStride = 1;  // ns + 1: a lane's powers, u last
std::mt19937_64 gRng(7);

// The real fast power, then each element moved by its whole bound (lane by
// lane, gStride powers each; the last of a lane's is its midpoint's, u).
void erring(const double* b, double e, double* q, double* bound, std::size_t n) {
  fastpow::best()(b, e, q, bound, n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool isU = i % gStride == gStride - 1;
    double sign = 1;
    switch (gErr) {
      case Err::Up:
        sign = 1;
        break;
      case Err::Down:
        sign = -1;
        break;
      case Err::RhsUp:
        sign = isU ? -1 : 1;
        break;
      case Err::RhsDown:
        sign = isU ? 1 : -1;
        break;
      case Err::Random:
        sign = gRng() % 2 ? 1 : -1;
        break;
      case Err::Fault:
        q[i] = q[i] * (1 + (isU ? -1e-3 : 1e-3));
        continue;
    }
    q[i] = q[i] * (1 + sign * bound[i]);
  }
}

struct Economy {
  int ns, m;
  Vec grid, Cn, P;
};

Economy economy(int ns, int m, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Economy e{ns, m, Vec(m), Vec(static_cast<std::size_t>(ns) * m), Vec(static_cast<std::size_t>(ns) * ns)};
  for (int l = 0; l < m; ++l) e.grid[l] = 20.0 * std::pow(static_cast<double>(l) / (m - 1), 2.0);
  for (int j = 0; j < ns; ++j)
    for (int l = 0; l < m; ++l)
      e.Cn[j + static_cast<std::size_t>(l) * ns] = 0.3 + 0.6 * std::sqrt(e.grid[l]) + 0.1 * j + 0.01 * unit(rng);
  for (int s = 0; s < ns; ++s) {
    double total = 0;
    for (int j = 0; j < ns; ++j) total += e.P[s + static_cast<std::size_t>(j) * ns] = 0.1 + unit(rng);
    for (int j = 0; j < ns; ++j) e.P[s + static_cast<std::size_t>(j) * ns] /= total;
  }
  return e;
}

// Agents converging after different numbers of steps, some without a root
// in their bracket (100 steps, a residual from the library pow), some whose
// bracket reaches down to tiny consumptions (u far above 1, margins wide).
struct People {
  Vec lo, hi, state, cash;
  std::vector<bool> held;
};
People people(int n, int ns, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  People p;
  for (int i = 0; i < n; ++i) {
    double cash = 0.5 + 20 * unit(rng), lo = 1e-3, hi = cash;
    switch (rng() % 8) {
      case 0:
        hi = 2e-3;
        break;  // no root: 100 steps
      case 1:
        lo = 1e-12;
        break;  // u up to 1e24 at sigma = 2
      case 2:
        cash = 1e-3;
        hi = cash;
        break;
      default:
        break;
    }
    p.lo.push_back(lo);
    p.hi.push_back(hi);
    p.cash.push_back(cash);
    p.state.push_back(1 + static_cast<double>(rng() % ns));
    p.held.push_back(false);
  }
  return p;
}

TEST(FocbisectFastPower, DriverWithPowersOffByTheirBoundKeepsTheReferenceBits) {
  std::mt19937_64 rng(204);
  // Integer exponents (products) and others (exp/log); sigma = 0 makes every
  // power 1; 40 makes |y| leave the fast power's domain for small c.
  const double sigmas[] = {2, 1, 3, 0, 0.5, 1.5, 2.7, 40};
  for (double sigma : sigmas) {
    for (int ns : {1, 2, 5, 10}) {
      for (int m : {10, 100}) {
        SCOPED_TRACE("sigma " + std::to_string(sigma) + ", ns " + std::to_string(ns) + ", m " + std::to_string(m));
        const Economy e = economy(ns, m, rng);
        const People p = people(200, ns, rng);
        const Vec par{double(ns), double(m), 0.96, 0.03, sigma};
        gStride = static_cast<std::size_t>(ns) + 1;
        const auto expected = reference::focbisect(p.lo, p.hi, p.held, e.Cn, e.grid, p.state, e.P, p.cash, par);
        const auto plain = product::focbisect(p.lo, p.hi, p.held, e.Cn, e.grid, p.state, e.P, p.cash, par, 1);
        ASSERT_TRUE(bitsEqual(plain.c, expected.c));
        ASSERT_TRUE(bitsEqual(plain.resid, expected.resid));
        for (Err err : {Err::Up, Err::Down, Err::RhsUp, Err::RhsDown, Err::Random}) {
          gErr = err;
          const auto got = product::focbisect(p.lo, p.hi, p.held, e.Cn, e.grid, p.state, e.P, p.cash, par, 1, erring);
          ASSERT_TRUE(bitsEqual(got.c, expected.c)) << "error mode " << static_cast<int>(err);
          ASSERT_TRUE(bitsEqual(got.resid, expected.resid)) << "error mode " << static_cast<int>(err);
          // Calls of one agent, which take their steps three at a time (focbisect/ahead.hpp).
          for (std::size_t i = 0; i < 24; ++i) {
            const auto one = product::focbisect({p.lo[i]}, {p.hi[i]}, {p.held[i]}, e.Cn, e.grid, {p.state[i]}, e.P,
                                                {p.cash[i]}, par, 1, erring);
            ASSERT_TRUE(sameBits(one.c[0], expected.c[i])) << "agent " << i << ", error mode " << static_cast<int>(err);
            ASSERT_TRUE(sameBits(one.resid[0], expected.resid[i]))
                << "agent " << i << ", error mode " << static_cast<int>(err);
          }
        }
      }
    }
  }
}

// The check above has teeth: a fast power off by far more than its bound
// claims changes results.
TEST(FocbisectFastPower, APowerOffBeyondItsBoundChangesResults) {
  std::mt19937_64 rng(205);
  const Economy e = economy(3, 50, rng);
  const People p = people(300, 3, rng);
  const Vec par{3, 50, 0.96, 0.03, 2};
  const auto expected = reference::focbisect(p.lo, p.hi, p.held, e.Cn, e.grid, p.state, e.P, p.cash, par);
  gErr = Err::Fault;
  gStride = 4;
  const auto got = product::focbisect(p.lo, p.hi, p.held, e.Cn, e.grid, p.state, e.P, p.cash, par, 1, erring);
  EXPECT_FALSE(bitsEqual(got.c, expected.c));
}

}  // namespace
