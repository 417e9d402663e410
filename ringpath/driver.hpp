// ringpath for a whole call, whatever the host: for each income profile the
// start period whose borrowing-limited pass ends with (almost) no assets, and
// that pass. Rings of up to kShortRing periods take the short-ring search
// (short_ring.hpp), longer ones the search of pass.hpp; both give the bits of
// the straightforward search.
// Solver(n, Params) once per call, then run(Profiles, Paths, Stop, threads);
// noStart gives the columns to warn about, in column order, after the call.
#ifndef RINGTOOLS_RINGPATH_DRIVER_HPP
#define RINGTOOLS_RINGPATH_DRIVER_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "common/fp.hpp"
#include "common/index.hpp"
#include "common/interrupt.hpp"
#include "common/polled.hpp"
#include "common/profiles.hpp"
#include "common/workers.hpp"
#include "ringpath/acceptance.hpp"
#include "ringpath/pass.hpp"
#include "ringpath/ring.hpp"
#include "ringpath/short_ring.hpp"

namespace ringpath {

// Below this the peak search would discount too little to roll its value.
constexpr double kRateFloor = 1.0001;
// Operations (about n^2 per profile) worth a chunk of profiles on a thread:
// some 0.2 ms, well above what starting and feeding a thread costs.
constexpr double kChunkWork = 4e5;
struct Params {
  double R = 0.0;      // gross interest factor
  double beta = 0.0;   // discount factor
  double sigma = 0.0;  // curvature of marginal utility c^-sigma
};

// n-by-p income profiles, column-major.
using Profiles = common::Profiles;

// Where a call's results go; any pointer but A may be null.
struct Paths {
  double* A = nullptr;      // (n+1)-by-p: assets of the accepted pass, in pass order
  double* C = nullptr;      // n-by-p: its consumption (null: each worker's one column of scratch)
  common::IndexOut index;   // p: start position of the accepted pass
  char* noStart = nullptr;  // p: 1 where no start was accepted (the pass of the start tried last is kept)
};

// Copies profile X (n periods) into `to` between looks at `stop`; false,
// unfinished, once it was requested.
inline bool copyProfile(int n, const double* X, double* to, common::Stop& stop) {
  return common::copyPolled(X, static_cast<std::size_t>(n), to, &stop);
}

class Solver {
 public:
  // Profiles of n >= 1 periods. The tables of the call are built by run(),
  // where Ctrl-C is heard.
  Solver(int n, const Params& par) : n_(n), par_(par) {}

  // One profile X (n periods): the accepted pass into a (n+1) and c (n), its
  // 0-based start into *k (when not stopped). `rate` is the peak search's
  // rate and `back` returnFactor(n, rate).
  static Outcome column(Economy& economy, double rate, double back, const double* X, double* a, double* c, int* k,
                        PassScratch& scratch, common::Stop& stop) {
    const int n = economy.n;
    const int peak = peakStart(n, X, economy.W.data(), rate, back, &stop);
    const double scale = incomeScale(n, X, &stop);
    if (!scratch.forget(stop)) return Outcome::stopped;
    int s = firstStart(n, peak);
    if (std::isnan(scale)) {
      // Some income is NaN, and no start can be accepted. A pass goes once
      // round the ring, so one of its periods i has the NaN income, and the
      // budget step of every period, A[i+1] = R*A[i] + y - C[i] (segments
      // hand their last assets on to the next one), gives NaN there whatever
      // A[i] and C[i] are; from then on A[i] is NaN, and so is R*A[i] +
      // anything, up to A[n]. NaN is not below 1e-6, so every start is
      // refused, and the search ends with the start tried last: the one
      // before the first. Only its pass is run.
      const int last = startBefore(n, s);
      if (!planPass(economy, X, last, scratch, a, c, stop)) return Outcome::stopped;
      *k = last;
      return Outcome::noStart;
    }
    for (int t = 0; t < n; ++t) {
      // A pass sure to be refused may stop early, except that of the last
      // start, which is the result when no start is accepted. A pass run to
      // its end writes all of a and c, and the pass left in them (accepted,
      // or of the last start) is always run to its end, so nothing of an
      // unfinished one remains.
      bool refused = false;
      if (!planPass(economy, X, s, scratch, a, c, stop, t + 1 < n ? &refused : nullptr)) return Outcome::stopped;
      if (!refused && acceptedEnd(a[n], scale)) {
        // A pass that skipped the periods of segments it replayed is planned
        // again in full (every segment of it is kept now: replays).
        if (scratch.partial && !planPass(economy, X, s, scratch, a, c, stop)) return Outcome::stopped;
        *k = s;
        return Outcome::accepted;
      }
      s = nextStart(n, s);
    }
    // s is back at the first start; the pass held is that of the one before.
    *k = startBefore(n, s);
    return Outcome::noStart;
  }

  // Every profile, on `threads` threads (0: one per core; 1 without
  // RINGTOOLS_THREADS whatever is asked).
  common::Status run(const Profiles& Y, const Paths& out, common::Stop& stop, unsigned threads) const {
    Economy economy(n_, par_.R, std::pow(par_.beta * par_.R, 1.0 / par_.sigma), &stop);
    if (!economy.ready) return common::Status::Interrupted;
    // Only the peak search sees the floored rate (a NaN R passes unchanged);
    // the discount vector and every pass use R itself.
    const double rate = kRateFloor > par_.R ? kRateFloor : par_.R;
    const double back = returnFactor(n_, rate);
    // A profile costs about n^2 operations at the least: small rings go in chunks.
    const std::size_t grain = 1 + static_cast<std::size_t>(kChunkWork / (double(n_) * n_));
    const unsigned workers = common::workerCount(Y.p, grain, threads);
    // Every worker's scratch is made here, on the calling thread, before any
    // worker starts: a worker must not meet an allocation that fails by
    // throwing (common/growing.hpp). The last worker takes the call's
    // tables themselves (none of them read yet): one worker, the common case
    // of a small call, copies nothing.
    const bool ownColumn = out.C == nullptr;  // a column of scratch for consumption
    if (n_ <= kShortRing) {
      std::vector<ShortWorker> rings;
      rings.reserve(workers);
      for (unsigned w = 0; w < workers; ++w)
        rings.emplace_back(w + 1 < workers ? Economy(economy) : std::move(economy), n_, ownColumn);
      return eachProfile(Y, out, stop, grain, workers, rings,
                         [&](ShortWorker& mine, const double* X, double* a, double* c, int* k) {
                           return mine.ring.column(rate, back, X, a, c, k, stop);
                         });
    }
    // Its rows of running totals, the bulk (half a megabyte at n = 5000),
    // are not cleared here but filled as each worker needs them. The tables
    // of n entries (gigabytes for a ring of 10^8 periods) are written
    // between looks at Ctrl-C.
    std::vector<Worker> scratch;
    scratch.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
      if (w + 1 < workers)
        scratch.emplace_back(economy, ownColumn, stop);
      else
        scratch.emplace_back(std::move(economy), ownColumn, stop);
      if (stop.wasRequested() || !scratch.back().economy.ready) return common::Status::Interrupted;
    }
    return eachProfile(Y, out, stop, grain, workers, scratch,
                       [&](Worker& mine, const double* X, double* a, double* c, int* k) {
                         return column(mine.economy, rate, back, X, a, c, k, mine.passes, stop);
                       });
  }

 private:
  // What one worker needs: its own tables of the call (reading them fills
  // them), a copy of the profile in hand, the scratch of its passes, and a
  // column for their consumption when the caller keeps none (`column`).
  // Made with `stop`: once it was requested the worker is unfinished and
  // not used.
  struct Worker {
    Worker(const Economy& e, bool column, common::Stop& stop) : economy(e, stop), passes(e.n, &stop) {
      make(column, stop);
    }
    Worker(Economy&& e, bool column, common::Stop& stop) : economy(std::move(e)), passes(economy.n, &stop) {
      make(column, stop);
    }
    void make(bool column, common::Stop& stop) {
      if (!common::resizePolled(profile, static_cast<std::size_t>(economy.n), 0.0, &stop) || !column) return;
      common::resizePolled(consumption, static_cast<std::size_t>(economy.n), 0.0, &stop);
    }
    Economy economy;
    std::vector<double> profile;
    PassScratch passes;
    std::vector<double> consumption;
  };

  // The same for a short ring (kShortRing), whose search allocates nothing
  // after it is made.
  struct ShortWorker {
    ShortWorker(Economy&& e, int n, bool column)
        : ring(std::move(e)),
          profile(static_cast<std::size_t>(n)),
          consumption(column ? static_cast<std::size_t>(n) : 0) {}
    ShortRing ring;
    std::vector<double> profile;
    std::vector<double> consumption;
  };

  // search(worker's scratch, X, a, c, &k) for every profile, each worker
  // with its own element of `scratch` (a profile and a consumption column).
  template <class Scratch, class Search>
  common::Status eachProfile(const Profiles& Y, const Paths& out, common::Stop& stop, std::size_t grain,
                             unsigned workers, std::vector<Scratch>& scratch, Search search) const {
    return common::forEachChunk(Y.p, grain, workers, stop,
                                [&](unsigned w, std::size_t begin, std::size_t end) noexcept {
                                  for (std::size_t j = begin; j < end; ++j)
                                    if (!oneProfile(Y, out, j, scratch[w], search, stop)) return false;
                                  return true;
                                });
  }

  // Profile j into its columns of `out`; false, unfinished, once `stop` was requested.
  template <class Scratch, class Search>
  bool oneProfile(const Profiles& Y, const Paths& out, std::size_t j, Scratch& mine, Search& search,
                  common::Stop& stop) const noexcept {
    const std::size_t rows = static_cast<std::size_t>(n_);
    // The search reads its profile over and over, and its cuts rely on what
    // it read before (an infinite income stays infinite): it reads a copy,
    // so that a caller changing Y meanwhile from another thread gets a mixed
    // result at worst, never a search that contradicts itself.
    if (!copyProfile(n_, Y.Y + j * rows, mine.profile.data(), stop)) return false;
    // Each pass tried is written straight into the profile's columns of A
    // and C, so the last one tried stays.
    int s = 0;
    double* C = out.C ? out.C + j * rows : mine.consumption.data();
    const Outcome o = search(mine, mine.profile.data(), out.A + j * (rows + 1), C, &s);
    if (o == Outcome::stopped) return false;
    out.index.put(j, s);
    if (out.noStart) out.noStart[j] = o == Outcome::noStart ? 1 : 0;
    return true;
  }

  int n_;
  Params par_;
};

}  // namespace ringpath

#endif
