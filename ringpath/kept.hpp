// The segments of one profile's passes kept for replay, as chains.
//
// A segment's plan depends only on its first position, its assets then (to
// the bit) and the call's constants, and so do the assets it hands on. Every
// pass starts with assets +0, and a one-period segment leaves exactly +0 (it
// consumes R*a + y, so y - y = +0 remains), so the passes from different starts
// meet again at positions reached with +0, and from there on they are the same
// bit for bit. So the segments are kept as chains: head[pos] is the segment
// that starts at pos with +0 assets, and each segment's `next` the one that
// follows it when that starts with other assets (those are then fixed by the
// chain). A pass that reaches a segment already planned replays it (as many
// periods as the pass needs) without choosing its horizon again. Without an
// accepted start every one of the n starts is tried, and the horizon choice,
// at least n first-period tests per segment, was the cubic part of the search.
// A kept segment also keeps the income values of its horizon at its periods
// 0, 50, 100, ... (the direct sums of at most 700 terms the plan starts
// from), so that a replay costs a few operations per period.
//
// For the same reason a chain whose assets are spoiled (isSpoiled) some
// periods after a segment's start is so for every pass that reaches that
// segment: each kept segment remembers after how many periods (`spoiled`),
// so that a pass sure to be refused can stop as soon as it joins the chain.
//
// Segments that start with other assets are also found by their position and
// the bits of those assets (`byStart`), whatever segment came before: passes
// from different starts that reach a position with the same assets (the same
// rounding residue after a large income, say) share what follows from there.
//
// A replay in a pass that may yet be refused needs only the assets the pass
// takes from the segment, not its periods: each kept segment also keeps its
// assets at periods 0, 50, 100, ... as its planning and its replays reach
// them (`marks`), and a replay starts from the last mark before what it needs.
//
// Memory per profile: one integer per position, at most 8 n + 64 segments
// and 16 n + 64 income values, and 64 n + 64 marks (every planned segment's,
// about n / 50 each: a search that tries every start plans some n
// segments); past that, or when memory runs short, segments are planned
// afresh or replayed from their start (the same bits, only slower).
#ifndef RINGTOOLS_RINGPATH_KEPT_HPP
#define RINGTOOLS_RINGPATH_KEPT_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/growing.hpp"
#include "common/interrupt.hpp"
#include "common/open_index.hpp"
#include "ringpath/plan.hpp"
#include "ringpath/ring.hpp"

namespace ringpath {

struct KeptSegments {
  explicit KeptSegments(int n)
      : head(static_cast<std::size_t>(n), -1),
        capacity(8 * static_cast<std::size_t>(n) + 64),
        valueCapacity(16 * static_cast<std::size_t>(n) + 64),
        markCapacity(64 * static_cast<std::size_t>(n) + 64) {
    visited_.reserve(static_cast<std::size_t>(n));  // a pass has at most n segments
  }

  struct Segment {
    int length;
    int next;           // the segment after it, -1 while not planned (or it starts with +0)
    std::size_t value;  // its income values are values[value ...] (kNoValues: not yet computed)
    std::size_t mark;   // marks[mark + j], j < marked, are its assets at periods 50 j (kNoValues: none)
    int marked;
    int spoiled;         // periods from its start until the chain's assets are spoiled, 0 if not seen
    int pos;             // its first position ...
    std::uint64_t bits;  // ... and the bits of its assets there
  };
  std::vector<int> head;  // per position: the segment from +0 assets there, -1 while not planned
  // They grow without throwing (common/growing.hpp): the search runs on
  // worker threads, where no exception may be raised.
  common::GrowingArray<Segment> segments;
  common::GrowingArray<double> values, marks;
  std::size_t capacity, valueCapacity, markCapacity;

  // A new profile: nothing planned yet. Returns false, unfinished, once `stop` was requested.
  bool forget(common::Stop& stop) {
    segments.clear();
    values.clear();
    marks.clear();
    for (std::size_t from = 0, to = 0; from < head.size(); from = to) {
      if (stop.requested()) return false;
      to = std::min(head.size(), from + common::kPollEvery);
      std::fill(head.begin() + static_cast<std::ptrdiff_t>(from), head.begin() + static_cast<std::ptrdiff_t>(to), -1);
    }
    byStart_.clear();
    return true;
  }

  // A new pass: none of its segments run yet.
  void startPass() {
    visited_.clear();
    before_ = -1;
  }
  // The kept segment that the pass being planned runs next, from position pos
  // with assets a0; -1 if none is kept.
  int find(int pos, double a0) const {
    if (fromZero(a0)) return head[static_cast<std::size_t>(pos)];
    if (before_ >= 0 && segments[static_cast<std::size_t>(before_)].next >= 0)
      return segments[static_cast<std::size_t>(before_)].next;
    const std::uint64_t bits = bitsOf(a0);
    const int k = byStart_.find(key(pos, bits));
    if (k < 0) return -1;
    const Segment& g = segments[static_cast<std::size_t>(k)];
    return g.pos == pos && g.bits == bits ? k : -1;  // another start of the same key: not kept
  }
  // Keeps the segment of `length` periods just planned from position pos with
  // assets a0 where a later pass can find it (it starts with +0, or follows a
  // kept segment); returns its index, or -1 when it is not kept.
  int keep(int pos, double a0, int length) {
    const bool zero = fromZero(a0);
    const int k = add(length, pos, bitsOf(a0));
    if (k < 0) return -1;
    if (zero) {
      head[static_cast<std::size_t>(pos)] = k;
      return k;
    }
    if (before_ >= 0) segments[static_cast<std::size_t>(before_)].next = k;
    byStart_.insert(key(pos, bitsOf(a0)), k);  // a key already taken keeps its segment
    return k;
  }
  // The pass being planned has run segment k (-1: not kept) from its period t.
  void ran(int k, int t) {
    before_ = k;
    if (k >= 0) visited_.emplace_back(k, t);
  }
  // The assets of the pass being planned are spoiled from its period `at` on:
  // each of its kept segments learns after how many of its own periods.
  void markSpoiled(int at) {
    for (const auto& v : visited_) segments[static_cast<std::size_t>(v.first)].spoiled = at - v.second;
  }

  // The income values of kept segment k (from position b of X), computed on
  // its first replay; null when there is no room (the replay sums them itself).
  // Those of 700 periods or more are the sums `totals` keeps per position of
  // the profile; the others are summed side by side.
  const double* incomeValues(Economy& e, const double* X, int k, int b, SegmentTotals& totals) {
    Segment& g = segments[static_cast<std::size_t>(k)];
    if (g.value == kNoValues) {
      g.value = room(values, valueCapacity, g.length);  // (none left: replays sum for themselves)
      if (g.value == kNoValues) return nullptr;
      const int T = totals.terms();
      int at[4], left[4], count = 0;  // the values still to sum: their place in `values`, ...
      int start[4];                   // ... where they start and how many terms they take
      for (int i = 0, p = b; i < g.length; i += kRecomputeEvery) {
        const std::size_t v = g.value + static_cast<std::size_t>(i / kRecomputeEvery);
        if (g.length - i >= T) {
          values[v] = totals.fullSum(p);
        } else {
          at[count] = static_cast<int>(v);
          start[count] = p;
          left[count++] = g.length - i;
        }
        if (count == 4 || (count > 0 && i + kRecomputeEvery >= g.length)) {
          double sums[4];
          ringSumsSideBySide(e.n, X, e.W.data(), start, left, count, sums);
          for (int c = 0; c < count; ++c) values[static_cast<std::size_t>(at[c])] = sums[c];
          count = 0;
        }
        p += kRecomputeEvery;
        p %= e.n;
      }
    }
    return values.data() + g.value;
  }

  // The assets of kept segment k at periods 50 j, valid for j < its `marked`
  // (its assets at its start at least), room for them made on first asking;
  // null when there is none.
  double* marksOf(int k) {
    Segment& g = segments[static_cast<std::size_t>(k)];
    if (g.mark == kNoValues) {
      g.mark = room(marks, markCapacity, g.length);  // (none left: replays run from the start)
      if (g.mark == kNoValues) return nullptr;
      marks[g.mark] = fromBits(g.bits);  // its assets at its start
      g.marked = 1;
    }
    return marks.data() + g.mark;
  }

  // Kept segment k (-1: not kept) has been run, just planned or replayed,
  // its plan's assets in A[0..last] from its last mark on: its marks up to
  // there, so that later replays start near what they need.
  void mark(int k, const double* A, int last) {
    if (k < 0) return;
    double* m = marksOf(k);
    if (m == nullptr) return;
    Segment& g = segments[static_cast<std::size_t>(k)];
    const int points = (g.length - 1) / kRecomputeEvery + 1;
    for (; g.marked < points && g.marked * kRecomputeEvery <= last; ++g.marked)
      m[g.marked] = A[g.marked * kRecomputeEvery];
  }
  static constexpr std::size_t kNoValues = static_cast<std::size_t>(-1);

 private:
  // +0 exactly (the sign of a zero can reach the assets).
  static bool fromZero(double a0) { return a0 == 0.0 && !std::signbit(a0); }
  static std::uint64_t bitsOf(double a) {
    std::uint64_t u;
    std::memcpy(&u, &a, sizeof u);
    return u;
  }
  // Room in `a` for the entries of a segment of `length` periods, one per
  // recomputation (zeros), and where they start; kNoValues when its share
  // `capacity` is used up or memory runs short (then no more is asked for).
  static std::size_t room(common::GrowingArray<double>& a, std::size_t& capacity, int length) {
    const std::size_t points = static_cast<std::size_t>((length - 1) / kRecomputeEvery + 1);
    if (a.size() + points > capacity) return kNoValues;
    if (a.capacity() < a.size() + points && !a.reserve(std::max(2 * a.capacity(), a.size() + points))) {
      capacity = a.size();
      return kNoValues;
    }
    const std::size_t at = a.size();
    for (std::size_t j = 0; j < points; ++j) a.push(0.0);  // room reserved above
    return at;
  }
  static double fromBits(std::uint64_t u) {
    double a;
    std::memcpy(&a, &u, sizeof a);
    return a;
  }
  static std::uint64_t key(int pos, std::uint64_t bits) {
    return bits ^ (static_cast<std::uint64_t>(pos) * 0x9E3779B97F4A7C15ull);
  }
  // A new segment of `length` periods from pos with assets of these bits; its index, or -1 when full.
  int add(int length, int pos, std::uint64_t bits) {
    if (segments.size() >= capacity) return -1;
    if (!segments.push(Segment{length, -1, kNoValues, kNoValues, 0, 0, pos, bits})) {
      capacity = segments.size();  // no more room: plan afresh from now on
      return -1;
    }
    return static_cast<int>(segments.size() - 1);
  }

  // Segments from other assets than +0, by key(pos, bits); when the index
  // cannot grow, find() misses those segments, which are then planned afresh
  // (the same bits).
  common::OpenIndex byStart_;
  std::vector<std::pair<int, int>> visited_;  // (kept segment, its first period) of the pass being planned
  int before_ = -1;                           // the kept segment just run, -1 if not kept
};

}  // namespace ringpath

#endif
