// ringpath's income families: the table of every family the benchmarks time,
// each an income generator and a household, and the matrix of rows (family,
// n, columns) built from it. bench/ringpath_families.m holds the same table for
// Octave; both draw from the same small generator with the same seeds and the
// same arithmetic, so a row is the same input in both languages (the program
// ringpath_families prints each row's checksum with --inputs, the Octave
// function ringpath_families('inputs') the same lines).
#ifndef RINGTOOLS_BENCH_FAMILIES_HPP
#define RINGTOOLS_BENCH_FAMILIES_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace families {

using Vec = std::vector<double>;

// Park and Miller's minimal standard generator with multiplier 48271: states
// 1 .. 2^31 - 2, uniform draws state / (2^31 - 1) in (0, 1). Every product is
// below 2^47, so Octave's doubles give the same stream.
class Stream {
 public:
  explicit Stream(std::int64_t seed) : x_(seed) {}
  double uniform() {
    x_ = x_ * 48271 % 2147483647;
    return static_cast<double>(x_) / 2147483647.0;
  }
  // Twelve uniform draws summed in order, less 6: mean 0, variance 1, within
  // +-6. Exact arithmetic, no library function, so both languages agree.
  double normal() {
    double s = 0;
    for (int i = 0; i < 12; ++i) s = s + uniform();
    return s - 6;
  }

 private:
  std::int64_t x_;
};

struct Household {
  double R, beta, sigma;
};

// The household of the ordinary families: ringpath(Y, 1.02, 0.95, 2),
// beta*R = 0.969.
constexpr Household kOrdinary{1.02, 0.95, 2.0};

enum class Income {
  Noisy,        // max(0, 1 + 0.5*sin(2*pi*t/n) + 0.3*z)
  NoisySigned,  // 1 + 0.5*sin(2*pi*t/n) + 0.3*z, some periods negative
  Uniform,      // 2*u
  Lognormal,    // exp(0.5*z)
  Zeros,        // 0 with probability 0.7, else 3*w
  Seasonal,     // 1 + 0.5*sin(2*pi*t/n)
  Harvest,      // 0.6 + 0.2*cos(2*pi*t/n) + 3 over an eighth of the ring + 0.3*u
  Persistent,   // max(0, 1 + x), x(t) = 0.95*x(t-1) + 0.1*z
  Payday,       // 7 every seventh period (t = 0, 7, ...), else 0
  Windfalls,    // 0.2, and 20*w in 5% of periods
  Flat,         // 1
  Uniform3,     // 3*u
};

// Where a family puts its spikes (0-based periods).
enum class Spike { None, Third, TwoSpikes };

struct Family {
  const char* name;
  Income income;
  Household h;
  Spike where;
  double spike;   // the income at the spike periods
  bool spikeSet;  // one of the spike families of the start search (tried at
                  // every start); the others are the ordinary rows unless
                  // beta*R >= 1
  int seed;
};

// Every family, once. The spike families are those of bench/ringpath_bench.cpp's
// kFamilies, on bases drawn from this generator.
inline const std::vector<Family>& table() {
  static const std::vector<Family> t = {
      // The ordinary families, ringpath(Y, 1.02, 0.95, 2).
      {"noisy, max(0, .)", Income::Noisy, kOrdinary, Spike::None, 0, false, 11},
      {"noisy, signed", Income::NoisySigned, kOrdinary, Spike::None, 0, false, 12},
      {"uniform [0, 2)", Income::Uniform, kOrdinary, Spike::None, 0, false, 13},
      {"lognormal", Income::Lognormal, kOrdinary, Spike::None, 0, false, 14},
      {"70% zeros", Income::Zeros, kOrdinary, Spike::None, 0, false, 15},
      {"smooth seasonal", Income::Seasonal, kOrdinary, Spike::None, 0, false, 16},
      {"noisy, one spike 100", Income::Noisy, kOrdinary, Spike::Third, 100, false, 11},
      {"noisy, one spike 1e6", Income::Noisy, kOrdinary, Spike::Third, 1e6, false, 11},
      // The noisy family for other households: beta*R and sigma.
      {"noisy, beta*R 0.9", Income::Noisy, {1.02, 0.9 / 1.02, 2}, Spike::None, 0, false, 11},
      {"noisy, beta*R 0.99", Income::Noisy, {1.02, 0.99 / 1.02, 2}, Spike::None, 0, false, 11},
      {"noisy, beta*R 0.999", Income::Noisy, {1.02, 0.999 / 1.02, 2}, Spike::None, 0, false, 11},
      {"noisy, beta*R 1", Income::Noisy, {1.25, 0.8, 2}, Spike::None, 0, false, 11},
      {"noisy, beta*R 1.001", Income::Noisy, {1.02, 1.001 / 1.02, 2}, Spike::None, 0, false, 11},
      {"noisy, sigma 1", Income::Noisy, {1.02, 0.95, 1}, Spike::None, 0, false, 11},
      {"noisy, sigma 5", Income::Noisy, {1.02, 0.95, 5}, Spike::None, 0, false, 11},
      // Families of our own choice.
      {"harvest season + noise", Income::Harvest, kOrdinary, Spike::None, 0, false, 17},
      {"persistent AR(1)", Income::Persistent, kOrdinary, Spike::None, 0, false, 18},
      {"payday every 7th", Income::Payday, kOrdinary, Spike::None, 0, false, 19},
      {"rare windfalls", Income::Windfalls, kOrdinary, Spike::None, 0, false, 20},
      // The spike families: their candidate horizons pass the first period and
      // fail far on, and most try every start.
      {"spikes: flat, 1e15, beta*R > 1", Income::Flat, {1.05, 0.985, 2}, Spike::Third, 1e15, true, 5},
      {"spikes: flat, 1e15, beta*R = 1", Income::Flat, {1.25, 0.8, 2}, Spike::Third, 1e15, true, 5},
      {"spikes: flat, 1e15, R 1.001, b .9995", Income::Flat, {1.001, 0.9995, 2}, Spike::Third, 1e15, true, 5},
      {"spikes: harvest, 1e15, beta*R > 1", Income::Harvest, {1.05, 0.985, 2}, Spike::Third, 1e15, true, 5},
      {"spikes: flat, two of 1e15", Income::Flat, {1.05, 0.985, 2}, Spike::TwoSpikes, 1e15, true, 5},
      {"spikes: flat, 1e6", Income::Flat, {1.05, 0.985, 2}, Spike::Third, 1e6, true, 5},
      {"spikes: flat, beta*R > 1", Income::Flat, {1.05, 0.985, 2}, Spike::None, 0, true, 5},
      {"spikes: uniform [0, 3), beta*R > 1", Income::Uniform3, {1.05, 0.985, 2}, Spike::None, 0, true, 3},
      {"spikes: harvest, beta*R = 1", Income::Harvest, {1.25, 0.8, 2}, Spike::None, 0, true, 5},
  };
  return t;
}

// One column of n periods, drawn from `s` (columns of a row continue the
// stream). Each period takes the same number of draws whatever they give
// (12 for a normal, one or two uniforms, none), so Octave draws a column's
// stream at once and the periods read the same numbers.
inline void column(const Family& f, int n, Stream& s, double* y) {
  const double pi = 3.141592653589793;
  double x = 0;  // Persistent's state
  const int harvest = f.income == Income::Harvest ? static_cast<int>(std::floor(n * s.uniform())) : 0;
  for (int t = 0; t < n; ++t) {
    double v = 0;
    switch (f.income) {
      case Income::Noisy:
        v = std::max(0.0, 1 + 0.5 * std::sin(2 * pi * t / n) + 0.3 * s.normal());
        break;
      case Income::NoisySigned:
        v = 1 + 0.5 * std::sin(2 * pi * t / n) + 0.3 * s.normal();
        break;
      case Income::Uniform:
        v = 2 * s.uniform();
        break;
      case Income::Lognormal:
        v = std::exp(0.5 * s.normal());
        break;
      case Income::Zeros: {
        const double u = s.uniform(), w = s.uniform();
        v = u < 0.7 ? 0 : 3 * w;
        break;
      }
      case Income::Seasonal:
        v = 1 + 0.5 * std::sin(2 * pi * t / n);
        break;
      case Income::Harvest:
        v = 0.6 + 0.2 * std::cos(2 * pi * t / n) + ((t - harvest + n) % n < 1 + n / 8 ? 3 : 0) + 0.3 * s.uniform();
        break;
      case Income::Persistent:
        x = 0.95 * x + 0.1 * s.normal();
        v = std::max(0.0, 1 + x);
        break;
      case Income::Payday:
        v = t % 7 == 0 ? 7 : 0;
        break;
      case Income::Windfalls: {
        const double u = s.uniform(), w = s.uniform();
        v = u < 0.05 ? 20 * w : 0.2;
        break;
      }
      case Income::Flat:
        v = 1;
        break;
      case Income::Uniform3:
        v = 3 * s.uniform();
        break;
    }
    y[t] = v;
  }
  if (f.where == Spike::Third) y[n / 3] = f.spike;
  if (f.where == Spike::TwoSpikes) {
    y[n / 8 - 1] = f.spike;
    y[n / 2 - 1] = f.spike;
  }
}

// n x p incomes, column-major.
inline Vec incomes(const Family& f, int n, int p) {
  Vec Y(static_cast<std::size_t>(n) * p);
  Stream s(f.seed);
  for (int j = 0; j < p; ++j) column(f, n, s, Y.data() + static_cast<std::size_t>(j) * n);
  return Y;
}

// Ordinary: neither a spike family nor a household with beta*R >= 1.
inline bool ordinary(const Family& f) { return !f.spikeSet && f.h.beta * f.h.R < 1; }

struct Row {
  const Family* f;
  int n, p;
  std::string name() const { return std::string(f->name) + " n=" + std::to_string(n) + " p=" + std::to_string(p); }
};

// The matrix: every ordinary family (and beta*R >= 1) on short rings, n = 12
// (a year of months) and 52 (of weeks), 200 and 100 columns, and at n = 365,
// 2000, 5000, 20000 with about 20000 periods in all (p = 55, 10, 4, 1
// columns); the spike families at n = 365 and 2000, one column. Quick: a few
// rows at small n.
inline std::vector<Row> matrix(bool quick) {
  std::vector<Row> rows;
  for (const Family& f : table()) {
    if (quick) {
      const std::string name = f.name;
      if (name == "noisy, max(0, .)" || name == "lognormal" || name == "noisy, beta*R 1.001" ||
          name == "spikes: flat, 1e15, beta*R > 1")
        rows.push_back({&f, 365, f.spikeSet ? 1 : 4});
      continue;
    }
    if (f.spikeSet) {
      for (int n : {365, 2000}) rows.push_back({&f, n, 1});
    } else {
      rows.push_back({&f, 12, 200});
      rows.push_back({&f, 52, 100});
      for (int n : {365, 2000, 5000, 20000}) rows.push_back({&f, n, std::max(1, (20000 + n / 2) / n)});
    }
  }
  return rows;
}

}  // namespace families

#endif
