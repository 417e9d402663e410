// Random income profiles for the tests of ringpath and ringsmooth, in named
// shapes that lead the plug-ins down their different paths: long segments
// (sparse income), a seasonal harvest, negative income, flat income, and rare
// spikes, NaN and infinite values.
#ifndef RINGTOOLS_TESTS_PROFILES_HPP
#define RINGTOOLS_TESTS_PROFILES_HPP

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

namespace testprofiles {

enum class Shape {
  Uniform,       // uniform on [0, 3)
  Sparse,        // one period in four earns, up to 4; the rest earn nothing
  Seasonal,      // a low wave with a harvest of 3 over an eighth of the ring
  SomeNegative,  // one period in nine loses up to 1, the others earn up to 2
  Flat,          // 1.25 every period
  Signed,        // uniform on [-3, 3)
  RareSpikes,    // 5% of periods earn up to 20, the rest nothing
  RareNaN,       // 1% NaN, the rest uniform on [0, 1)
  RareInfinite,  // 1% +Inf or -Inf, the rest uniform on [0, 1)
};
constexpr int kShapes = 9;

inline Shape shape(int i) { return static_cast<Shape>(i % kShapes); }

// n periods of the given shape.
inline std::vector<double> profile(int n, Shape s, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  std::vector<double> X(static_cast<std::size_t>(n));
  const int harvest = static_cast<int>(rng() % static_cast<unsigned>(n));
  for (int i = 0; i < n; ++i) {
    double& x = X[static_cast<std::size_t>(i)];
    switch (s) {
      case Shape::Uniform:
        x = 3 * u(rng);
        break;
      case Shape::Sparse:
        x = (rng() % 4 == 0) ? 4 * u(rng) : 0.0;
        break;
      case Shape::Seasonal:
        x = 0.6 + 0.2 * std::cos(6.283185307179586 * i / n) + ((i - harvest + n) % n < 1 + n / 8 ? 3 : 0);
        break;
      case Shape::SomeNegative:
        x = (rng() % 9 == 0) ? -u(rng) : 2 * u(rng);
        break;
      case Shape::Flat:
        x = 1.25;
        break;
      case Shape::Signed:
        x = 6 * u(rng) - 3;
        break;
      case Shape::RareSpikes:
        x = u(rng) < 0.05 ? 20 * u(rng) : 0;
        break;
      case Shape::RareNaN:
        x = u(rng) < 0.01 ? nan : u(rng);
        break;
      case Shape::RareInfinite:
        x = u(rng) < 0.01 ? (u(rng) < 0.5 ? inf : -inf) : u(rng);
        break;
    }
  }
  return X;
}

// n periods uniform on [0, top).
inline std::vector<double> uniform(int n, double top, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, top);
  std::vector<double> X(static_cast<std::size_t>(n));
  for (double& x : X) x = u(rng);
  return X;
}

}  // namespace testprofiles

#endif
