// gridbracket for a whole call, whatever the host: for each query point its
// grid interval and the weight of the interval's left point.
// x and grid are any contiguous doubles; Brackets says which results are wanted.
#ifndef RINGTOOLS_GRIDBRACKET_DRIVER_HPP
#define RINGTOOLS_GRIDBRACKET_DRIVER_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cstddef>

#include "common/interrupt.hpp"
#include "common/ordered.hpp"
#include "common/workers.hpp"
#include "gridbracket/bracket.hpp"

namespace gridbracket {

// Query points x[0..n-1], in storage order.
struct Queries {
  const double* x = nullptr;
  std::size_t n = 0;
};

// Grid points points[0..m-1], in storage order; m >= 2 whenever there are queries.
struct Grid {
  const double* points = nullptr;
  int m = 0;
};

// Work handed out between two looks at Ctrl-C, in grid points touched: about
// a tenth of a millisecond on one core. A scan touches up to m points per
// query, halving about log2(m) and the weight a few more.
constexpr std::size_t kChunkWork = std::size_t{1} << 16;
// A thread is started only for at least this much work (thread start costs
// some tens of microseconds).
constexpr std::size_t kWorkPerThread = std::size_t{1} << 18;

// How the queries of a call are searched: decided once from the grid (with
// `stop` given, false once it was requested).
inline bool searchesByHalving(const Grid& grid, common::Stop* stop = nullptr) {
  return common::isOrdered(grid.points, grid.m, stop);
}

// Queries per chunk for a grid of m points, searched by halving or by the scan.
inline std::size_t chunkQueries(int m, bool halving) {
  std::size_t cost = 8;  // the weight and the stores
  if (halving) {
    for (int len = m; len > 1; len -= len / 2) ++cost;
  } else {
    cost += static_cast<std::size_t>(m);
  }
  return std::max<std::size_t>(1, kChunkWork / cost);
}

// Every query of the call on `threads` threads (0: one per core; 1 without
// RINGTOOLS_THREADS whatever is asked). The grid's order is checked once;
// each chunk of queries polls `stop` before it starts.
inline common::Status run(const Queries& q, const Grid& grid, const Brackets& out, common::Stop& stop,
                          unsigned threads) {
  if (q.n == 0) return common::Status::Done;  // nothing to do: the grid is not read
  const bool halving = searchesByHalving(grid, &stop);
  if (stop.wasRequested()) return common::Status::Interrupted;
  const std::size_t grain = chunkQueries(grid.m, halving);
  const std::size_t perThread = std::max(grain, grain * (kWorkPerThread / kChunkWork));
  const unsigned workers = common::workerCount(q.n, perThread, threads);
  return common::forEachChunk(q.n, grain, workers, stop, [&](unsigned, std::size_t begin, std::size_t end) noexcept {
    if (halving)
      bracketOrdered(q.x + begin, end - begin, grid.points, grid.m, out.from(begin));
    else
      bracketScan(q.x + begin, end - begin, grid.points, grid.m, out.from(begin));
    return true;
  });
}

}  // namespace gridbracket

#endif
