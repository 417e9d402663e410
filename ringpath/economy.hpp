// What every pass of a call shares: the interest and growth factors, the
// discount vector and the spending factor of every horizon, with the
// properties of those factors that the search's cuts rely on.
#ifndef RINGTOOLS_RINGPATH_ECONOMY_HPP
#define RINGTOOLS_RINGPATH_ECONOMY_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/discount.hpp"
#include "common/interrupt.hpp"
#include "common/polled.hpp"
#include "ringpath/ring.hpp"

namespace ringpath {

// Inside a segment consumption is re-derived from wealth this often and only
// grown by G in between.
constexpr int kRecomputeEvery = 50;

// Whether doubles x and y have the same bits (+0 and -0 can lead a plan apart).
inline bool sameBits(double x, double y) {
  std::uint64_t u, v;
  std::memcpy(&u, &x, sizeof u);
  std::memcpy(&v, &y, sizeof v);
  return u == v;
}

// Share of wealth consumed now by a plan growing by q = G/R (in present value)
// over `left` >= 1 periods: (1 - q) / (1 - q^left), or its limit 1/left at q == 1.
inline double spendingFactor(double q, int left) {
  // At q == 1 the formula is 0/0; the limit spends the wealth evenly.
  if (q == 1.0) return 1.0 / static_cast<double>(left);
  const double e = std::pow(q, static_cast<double>(left));
  return (1.0 - q) / (1.0 - e);
}

// The spending factors F[left] = spendingFactor(q, left) of the horizons
// left = 1..n, each computed when it is first read: a pass that accepts the
// ring's whole length at once reads a few dozen of them, and n pow calls
// would cost more than that whole pass. Reading fills the table (so no read
// is const, and a table is never read by two threads).
class LazySpendingFactors {
 public:
  LazySpendingFactors() = default;
  // With `stop` given, the table is marked unread between looks at it (the
  // caller asks stop->wasRequested() before reading it).
  LazySpendingFactors(int n, double q, common::Stop* stop = nullptr) : q_(q), unread_(n) {
    common::resizePolled(F_, static_cast<std::size_t>(n) + 1, kUnread, stop);
  }

  // F[left], computed now if it was not read before.
  double operator[](int left) {
    std::uint64_t bits = F_[static_cast<std::size_t>(left)];
    if (bits == kUnread) bits = fill(left);
    double f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  double q() const { return q_; }
  // Whether every factor has been read (then `read` may skip the look):
  // the search's first-period loop reads most of them on ordinary income.
  bool complete() const { return complete_; }
  void markComplete() { complete_ = true; }
  // F[left] of a complete table.
  double read(int left) const { return readFrom(F_.data(), left); }
  // The entries of a complete table, for readFrom: a loop that holds the
  // pointer in a register.
  const std::uint64_t* entries() const { return F_.data(); }
  static double readFrom(const std::uint64_t* entries, int left) {
    double f;
    std::memcpy(&f, entries + left, sizeof f);
    return f;
  }

 private:
  // The bits of a signaling NaN. Every NaN an operation returns is quiet, so
  // no factor computed has them; the table is read as bits, never loaded as
  // a double, so the mark is never quieted on the way.
  static constexpr std::uint64_t kUnread = 0x7ff4'0000'0000'0001ull;
  std::uint64_t fill(int left) {
    const double f = left == 0 ? 0.0 : spendingFactor(q_, left);  // F[0] is never used: a plan has a period left
    std::uint64_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    F_[static_cast<std::size_t>(left)] = bits;
    if (left > 0 && --unread_ == 0) complete_ = true;
    return bits;
  }
  double q_ = 1.0;
  std::vector<std::uint64_t> F_;
  int unread_ = 0;  // entries 1..n not yet filled (F[0] is never read)
  bool complete_ = false;
};

// What every pass of a call shares: the ring length, the interest and growth
// factors, the discount vector W (n weights) and the spending factors F of
// every horizon, with the properties of F that the search's cuts rely on.
// The properties read the whole of F, so they are settled the first time a
// cut asks (a pass that needs none of them never pays the n pow calls):
// asking may fill F, so no question is const. A worker has its own copy.
struct Economy {
  int n = 0;
  double R = 0.0;
  double G = 0.0;
  std::vector<double> W;
  LazySpendingFactors F;
  // Whether W is complete (an Economy built with a Stop may not be).
  bool ready = false;

  Economy() = default;
  // The tables of a call. With `stop` given it is asked every kPollEvery
  // weights, and W is left unfinished, ready false, once it was requested;
  // the properties of F ask it too (n pow calls take seconds for the
  // longest rings) and, once it was requested, say no to every cut.
  Economy(int periods, double interest, double growth, common::Stop* stop = nullptr)
      : n(periods), R(interest), G(growth), F(periods, growth / interest, stop), stop_(stop) {
    ready = !(stop != nullptr && stop->wasRequested()) &&
            common::resizePolled(W, static_cast<std::size_t>(periods), 0.0, stop) &&
            common::discountVector(n, R, W.data(), stop);
  }
  // A worker's copy of `from` (before any factor was read), made between
  // looks at `stop`; ready false once it was requested.
  Economy(const Economy& from, common::Stop& stop)
      : n(from.n), R(from.R), G(from.G), F(from.n, from.G / from.R, &stop), stop_(from.stop_) {
    ready = from.ready && !stop.wasRequested() && common::assignPolled(W, from.W.data(), from.W.size(), &stop);
  }

  // Whether the call's Stop (if any) was requested: Ctrl-C.
  bool interrupted() { return stop_ != nullptr && stop_->requested(); }
  // Whether F[701..n] is finite and non-increasing (see firstPeriodFails).
  bool fallingBeyondCap() { return properties().fallingBeyondCap; }
  // Whether every F[1..n] is finite and > 0 (see firstInfinite).
  bool positiveFactors() { return properties().positiveFactors; }
  // Whether, besides, F is non-increasing on 1..n and R and G are finite
  // and > 0: what bounding a range of horizons at once needs (see
  // horizonsFail in cuts/range_bound.hpp).
  bool boundable() { return properties().boundable; }
  // The sum of (G/R)^k for k < j, j <= 50 (see horizonsFail); needs boundable().
  double geometric(int j) { return properties().geometric[static_cast<std::size_t>(j)]; }

 private:
  struct Properties {
    bool settled = false;
    bool fallingBeyondCap = false;
    bool positiveFactors = false;
    bool boundable = false;
    std::array<double, kRecomputeEvery + 1> geometric{};
  };
  const Properties& properties() {
    if (!properties_.settled) settle();
    return properties_;
  }
  void settle() {
    Properties& p = properties_;
    p.settled = true;  // if `stop` ends it early, every answer stays no
    bool positive = true, falling = true;
    bool fallingBeyond = n > kTermCap + 1;
    for (int from = 1, to = 1; from <= n; from = to) {
      if (stop_ != nullptr && stop_->requested()) return;
      to = n + 1 - from > common::kPollEvery ? from + common::kPollEvery : n + 1;
      for (int left = from; left < to; ++left) {
        const double f = F[left];
        positive = positive && std::isfinite(f) && f > 0;
        if (left > kTermCap)
          fallingBeyond = fallingBeyond && std::isfinite(f) && (left == kTermCap + 1 || F[left - 1] >= f);
        if (left > 1) falling = falling && F[left - 1] >= f;
      }
    }
    F.markComplete();
    const double q = F.q();
    for (int j = 1; j <= kRecomputeEvery; ++j)
      p.geometric[static_cast<std::size_t>(j)] = p.geometric[static_cast<std::size_t>(j - 1)] + std::pow(q, j - 1);
    p.fallingBeyondCap = fallingBeyond;
    p.positiveFactors = positive;
    p.boundable = positive && falling && std::isfinite(R) && R > 0 && std::isfinite(G) && G > 0 &&
                  std::isfinite(p.geometric[kRecomputeEvery]);
  }
  common::Stop* stop_ = nullptr;
  Properties properties_;
};
}  // namespace ringpath

#endif
