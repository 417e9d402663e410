// ringsmooth for a whole call, whatever the host: for each income profile,
// repeated forever, the position where its present value is largest, that
// value, and the asset path of constant consumption that is zero there.
// Results::A may be null when the paths are not wanted (each worker then has
// scratch of its own).
#ifndef RINGTOOLS_RINGSMOOTH_DRIVER_HPP
#define RINGTOOLS_RINGSMOOTH_DRIVER_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/discount.hpp"
#include "common/fp.hpp"
#include "common/index.hpp"
#include "common/interrupt.hpp"
#include "common/profiles.hpp"
#include "common/workers.hpp"
#include "ringsmooth/smooth.hpp"

namespace ringsmooth {

// n-by-p income profiles, column-major.
using Profiles = common::Profiles;

// Where a call's results go; any pointer may be null.
struct Results {
  double* A = nullptr;     // n-by-p: asset paths, profile order, 0 at the peak
  common::IndexOut index;  // p: peak position
  double* v = nullptr;     // 1-by-p: largest perpetual value (0 when none exceeds 0)
};

// Work of a chunk of profiles (multiply-adds, about): some 0.1 ms, so that the
// calling thread asks for Ctrl-C about that often and a thread pays for itself.
constexpr double kChunkWork = 2e5;
// A profile of more work than this also asks inside its own sums (every few
// microseconds), so that one long profile does not hold the call.
constexpr double kAskInsideFrom = 1e6;

class Smoother {
 public:
  // Profiles of n >= 1 periods; R as given (the contract refuses R <= 1).
  // The discount vector of the call is built by run(), where Ctrl-C is heard
  // (a ring of 6e7 periods takes a second).
  Smoother(int n, double R) : n_(n), R_(R) {}

  // Multiply-adds of one profile, about: the direct sums at every 100th
  // position of the peak search and every 80th step of the path, the rolling
  // updates and path steps between them, and what setting up the groups of
  // sums costs whatever the length (measured: a profile of 12 periods takes
  // as long as some 300 multiply-adds).
  double workPerProfile() const {
    const double terms = n_ < kTermCap ? n_ : kTermCap;
    return 300.0 + n_ * (2.0 + terms / kReanchorEvery + terms / kConsumptionEvery);
  }

  // One profile X: its path into A (n), 0-based peak into *k, value into *v,
  // with the call's discount vector W. Returns false, unfinished, when `stop`
  // (if given) was requested.
  bool column(const double* X, const double* W, double* A, int* k, double* v, common::Stop* stop) const {
    *v = peakValue(n_, X, W, R_, k, stop);
    if (stop != nullptr && stop->wasRequested()) return false;
    smoothPath(n_, X, *k, W, R_, A, stop);
    return stop == nullptr || !stop->wasRequested();
  }

  // Every profile, on `threads` threads (0: one per core; 1 without
  // RINGTOOLS_THREADS whatever is asked).
  common::Status run(const Profiles& Y, const Results& out, common::Stop& stop, unsigned threads) const {
    const std::size_t n = static_cast<std::size_t>(n_);
    const double work = workPerProfile();
    const std::size_t grain = 1 + static_cast<std::size_t>(kChunkWork / work);
    const unsigned workers = common::workerCount(Y.p, grain, threads);
    common::Stop* askInside = work > kAskInsideFrom ? &stop : nullptr;
    // Not cleared first: for the longest rings that alone would hold Ctrl-C off.
    const std::unique_ptr<double[]> W(new double[n]);
    if (!common::discountVector(n_, R_, W.get(), &stop)) return common::Status::Interrupted;
    // Made here, on the calling thread: a worker never allocates (common/workers.hpp).
    std::vector<std::vector<double>> scratch(out.A == nullptr ? workers : 0, std::vector<double>(n));
    auto chunk = [&](unsigned worker, std::size_t begin, std::size_t end) noexcept {
      for (std::size_t j = begin; j < end; ++j) {
        // The kernels read the column in place and write its path straight
        // into its column of A.
        double* path = out.A != nullptr ? out.A + j * n : scratch[worker].data();
        int kk = 0;
        double best = 0.0;
        if (!column(Y.Y + j * n, W.get(), path, &kk, &best, askInside)) return false;
        out.index.put(j, kk);
        if (out.v) out.v[j] = best;
      }
      return true;
    };
    return common::forEachChunk(Y.p, grain, workers, stop, chunk);
  }

 private:
  int n_;
  double R_;
};

}  // namespace ringsmooth

#endif
