// focbisect for a whole call, whatever the host: every agent's consumption
// from the first-order condition, on one thread or several.
// A host checks the call (contract.hpp) and runs Solver(economy) over the
// checked call's agents.
#ifndef RINGTOOLS_FOCBISECT_DRIVER_HPP
#define RINGTOOLS_FOCBISECT_DRIVER_HPP

#include "common/fp.hpp"

#include <cstddef>
#include <vector>

#include "common/interrupt.hpp"
#include "common/ordered.hpp"
#include "common/workers.hpp"
#include "focbisect/ahead.hpp"
#include "focbisect/bisect.hpp"
#include "focbisect/fastpow.hpp"

namespace focbisect {

// Agents per chunk taken by a thread: about 0.1 to 1 ms of work, so that 10^5
// agents make hundreds of chunks and the threads finish together.
constexpr std::size_t kAgentsPerChunk = 128;

class Solver {
 public:
  // `power`: the fast powers steps are decided from; a test may pass its own
  // (one within the bound verdict() assumes must give the same results).
  explicit Solver(const Economy& e, fastpow::Kernel power = fastpow::best()) : economy_(e), power_(power) {}

  // Every agent, on `threads` threads (0: one per core; 1 without
  // RINGTOOLS_THREADS whatever is asked).
  common::Status run(const Agents& a, const Results& out, common::Stop& stop, unsigned threads) const {
    // The grid's order is looked at once per call (polled: a grid may have
    // 10^8 points): on an ordered grid the interval is found by halving, with
    // the result the scan gives.
    const bool ordered = common::isOrdered(economy_.grid, economy_.m, &stop);
    if (stop.wasRequested()) return common::Status::Interrupted;
    const unsigned workers = common::workerCount(a.n, kAgentsPerChunk, threads);
    auto chunks = [&](Lanes* lanes) {
      return common::forEachChunk(
          a.n, kAgentsPerChunk, workers, stop, [&](unsigned worker, std::size_t begin, std::size_t end) noexcept {
            if (end - begin <= kAheadAgents && economy_.ns <= kAheadStates)
              return ordered ? bisectAhead<true>(economy_, a, begin, end, out, stop, power_)
                             : bisectAhead<false>(economy_, a, begin, end, out, stop, power_);
            return ordered ? bisectAgents<true>(economy_, a, begin, end, out, lanes[worker], stop, power_)
                           : bisectAgents<false>(economy_, a, begin, end, out, lanes[worker], stop, power_);
          });
    };
    // A call of one or two agents is one chunk, taken three steps at a time:
    // it needs no lanes.
    if (a.n <= kAheadAgents && economy_.ns <= kAheadStates) return chunks(nullptr);
    if (workers == 1) {  // on the stack: a small call allocates nothing
      Lanes lanes(economy_.ns);
      return chunks(&lanes);
    }
    std::vector<Lanes> lanes;
    lanes.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) lanes.emplace_back(economy_.ns);
    return chunks(lanes.data());
  }

 private:
  Economy economy_;
  fastpow::Kernel power_;
};

}  // namespace focbisect

#endif
