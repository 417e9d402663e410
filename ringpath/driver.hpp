// ringpath for a whole call, whatever the host: for each income profile the
// start period whose borrowing-limited pass ends with (almost) no assets, and
// that pass.
// Solver(n, Params) once per call, then run(Profiles, Paths, Stop, threads);
// noStart gives the columns to warn about, in column order, after the call.
#ifndef RINGTOOLS_RINGPATH_DRIVER_HPP
#define RINGTOOLS_RINGPATH_DRIVER_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/fp.hpp"
#include "common/index.hpp"
#include "common/interrupt.hpp"
#include "common/profiles.hpp"
#include "common/workers.hpp"
#include "ringpath/pass.hpp"
#include "ringpath/ring.hpp"

namespace ringpath {

// Below this the peak search would discount too little to roll its value.
constexpr double kRateFloor = 1.0001;
// Operations (about n^2 per profile) worth a chunk of profiles on a thread:
// some 0.2 ms, well above what starting and feeding a thread costs.
constexpr double kChunkWork = 4e5;
// A pass is accepted when it leaves less than this at its end ...
constexpr double kAcceptBelow = 1e-6;
// ... and owes no more than rounding at the scale of the household's income:
// this many times the largest |income| of the profile.
constexpr double kRoundoffShare = 1e-9;

struct Params {
  double R = 0.0;      // gross interest factor
  double beta = 0.0;   // discount factor
  double sigma = 0.0;  // curvature of marginal utility c^-sigma
};

// n-by-p income profiles, column-major.
using Profiles = common::Profiles;

// Where a call's results go; any pointer but A and C may be null.
struct Paths {
  double* A = nullptr;           // (n+1)-by-p: assets of the accepted pass, in pass order
  double* C = nullptr;           // n-by-p: its consumption
  common::IndexOut index;        // p: start position of the accepted pass
  char* noStart = nullptr;       // p: 1 where no start was accepted (the pass of the start tried last is kept)
};

// The largest |X[i]|, i < n (NaN if any X[i] is NaN): the scale of a
// profile's income, which every pass meets in full.
inline double incomeScale(int n, const double* X) {
  double scale = 0;
  for (int i = 0; i < n; ++i) {
    const double s = std::fabs(X[i]);
    if (s > scale || std::isnan(s)) scale = s;  // a NaN stays: NaN > s is false
  }
  return scale;
}

// Whether a pass that ends with assets `end` ends (almost) without them, for a
// profile of income scale `scale`. Below 1e-6 is the rule; an end below -1e-9
// times the largest |income| owes more than rounding at the scale of the
// household's means can explain (ordinary passes end within 1e-12 of zero at
// unit scale) and breaks the no-borrowing rule, so it is not accepted either:
// not even when the pass's assets grew so large on the way (beta*R > 1) that
// such a debt is within their own rounding. NaN is never accepted; with an
// infinite or NaN income the second test refuses nothing.
inline bool acceptedEnd(double end, double scale) {
  if (!(end < kAcceptBelow)) return false;
  return !(end < -kRoundoffShare * scale);
}

// Whether some X[i], i < n, is NaN.
inline bool holdsNaN(int n, const double* X) {
  for (int i = 0; i < n; ++i)
    if (std::isnan(X[i])) return true;
  return false;
}

class Solver {
 public:
  // Profiles of n >= 1 periods.
  Solver(int n, const Params& par)
      : n_(n),
        economy_(n, par.R, std::pow(par.beta * par.R, 1.0 / par.sigma)),
        // Only the peak search sees the floored rate (a NaN R passes
        // unchanged); the discount vector and every pass use R itself.
        rate_(kRateFloor > par.R ? kRateFloor : par.R) {}

  // How the search of one profile ended.
  enum class Outcome {
    accepted,  // a start was accepted
    noStart,   // none was: the pass held is that of the start tried last
    stopped,   // `stop` was requested: the results are unfinished
  };

  // One profile X (n periods): the accepted pass into a (n+1) and c (n), its
  // 0-based start into *k (when not stopped).
  Outcome column(const double* X, double* a, double* c, int* k, PassScratch& scratch, common::Stop& stop) const {
    const int n = n_;
    const int peak = peakStart(n, X, economy_.W.data(), rate_);
    int s = (n + peak - n % 10) % n;  // (n mod 10) periods before the peak
    scratch.forget();
    if (holdsNaN(n, X)) {
      // No start can be accepted. A pass goes once round the ring, so one of
      // its periods i has the NaN income, and the budget step of every period,
      // A[i+1] = R*A[i] + y - C[i] (segments hand their last assets on to the
      // next one), gives NaN there whatever A[i] and C[i] are; from then on
      // A[i] is NaN, and so is R*A[i] + anything, up to A[n]. NaN is not
      // below 1e-6, so every start is refused, and the search ends with the
      // start tried last: the one before the first. Only its pass is run.
      const int last = s == 0 ? n - 1 : s - 1;
      if (!planPass(economy_, X, last, scratch, a, c, stop)) return Outcome::stopped;
      *k = last;
      return Outcome::noStart;
    }
    const double scale = incomeScale(n, X);
    for (int t = 0; t < n; ++t) {
      // A pass sure to be refused may stop early, except that of the last
      // start, which is the result when no start is accepted. A pass run to
      // its end writes all of a and c, and the pass left in them (accepted,
      // or of the last start) is always run to its end, so nothing of an
      // unfinished one remains.
      bool refused = false;
      if (!planPass(economy_, X, s, scratch, a, c, stop, t + 1 < n ? &refused : nullptr)) return Outcome::stopped;
      if (!refused && acceptedEnd(a[n], scale)) {
        *k = s;
        return Outcome::accepted;
      }
      s = s + 1 == n ? 0 : s + 1;
    }
    // s is back at the first start; the pass held is that of the one before.
    *k = s == 0 ? n - 1 : s - 1;
    return Outcome::noStart;
  }

  // Every profile, on `threads` threads (0: one per core; 1 without
  // RINGTOOLS_THREADS whatever is asked).
  common::Status run(const Profiles& Y, const Paths& out, common::Stop& stop, unsigned threads) const {
    const std::size_t rows = static_cast<std::size_t>(n_);
    // A profile costs about n^2 operations at the least: small rings go in chunks.
    const std::size_t grain = 1 + static_cast<std::size_t>(kChunkWork / (double(n_) * n_));
    const unsigned workers = common::workerCount(Y.p, grain, threads);
    // Each worker makes its own scratch on its first chunk, on its own
    // thread: at n = 5000 that is half a megabyte per worker, not to be
    // cleared one after another before the threads start.
    std::vector<std::unique_ptr<PassScratch>> scratch(workers);
    return common::forEachChunk(Y.p, grain, workers, stop, [&](unsigned worker, std::size_t begin, std::size_t end) {
      if (!scratch[worker]) scratch[worker].reset(new PassScratch(n_));
      for (std::size_t j = begin; j < end; ++j) {
        // Each pass tried is written straight into the profile's columns of
        // A and C, so the last one tried stays.
        int s = 0;
        const Outcome o = column(Y.Y + j * rows, out.A + j * (rows + 1), out.C + j * rows, &s, *scratch[worker], stop);
        if (o == Outcome::stopped) return false;
        out.index.put(j, s);
        if (out.noStart) out.noStart[j] = o == Outcome::noStart ? 1 : 0;
      }
      return true;
    });
  }

 private:
  int n_;
  Economy economy_;
  double rate_;
};

}  // namespace ringpath

#endif
