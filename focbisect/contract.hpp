// What a call of focbisect must hold, in the model's terms.
//
// clang-format off
//   argument  name   shape             meaning
//   0         lo     vector, N         lower end of each agent's bracket; N = its number of elements
//   1         hi     vector, N         upper end of each bracket
//   2         held   vector, N         held at the borrowing limit when > 0; logical or any real
//                                      numeric class, by value
//   3         Cnext  ns x m, or ns*m   next-period consumption, column-major: state j (row), grid
//                                      point l (column)
//   4         grid   vector, m         asset grid, increasing (an unordered grid is searched point
//                                      by point)
//   5         state  vector, N         income state, counted from the host's first position,
//                                      truncated; read only for agents not held
//   6         P      ns x ns           transition matrix, column-major: P(s,j) from state s to state j
//   7         cash   vector, N         cash on hand
//   and the economy's ns, m, beta, r and sigma, however the host is given them
//   result 0  c      N                 consumption
//   result 1  resid  N                 0 when converged, the imbalance left after 100 bisections,
//                                      -1 for a held agent
// clang-format on
#ifndef RINGTOOLS_FOCBISECT_CONTRACT_HPP
#define RINGTOOLS_FOCBISECT_CONTRACT_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/contract.hpp"
#include "focbisect/bisect.hpp"

namespace focbisect {

enum Input { IN_LO, IN_HI, IN_HELD, IN_CNEXT, IN_GRID, IN_STATE, IN_P, IN_CASH, IN_ARRAYS };
enum Output { OUT_C, OUT_RESID, OUT_COUNT };

// A call as a host hands it over: the agents' and the economy's arrays as the
// host holds them, and the economy's sizes and parameters.
struct Request {
  contract::ArrayView lo, hi, held, Cnext, grid, state, P, cash;
  std::size_t ns = 0;  // income states: rows of Cnext, rows and columns of P
  std::size_t m = 0;   // grid points: columns of Cnext, elements of grid
  // Where the host took ns and m from, for messages: "par(1)" and "par(2)",
  // and both together ("par").
  const char* nsFrom = "";
  const char* mFrom = "";
  const char* sizesFrom = "";
  // Whether Cnext may also come as a vector of its ns*m elements in
  // column-major order (a host whose arrays are row-major says no: its
  // users' flattened tables would be read across the wrong way).
  bool CnextAsVector = true;
  double beta = 0.0, r = 0.0, sigma = 0.0;
};

// n elements of T, zeroed: inside the object for up to kInline of them (a
// call of a few agents allocates nothing), else on the heap (throws
// std::bad_alloc).
template <class T, std::size_t kInline>
class Copies {
 public:
  T* assign(std::size_t n) {
    if (n > kInline) {
      heap_.assign(n, T());
      return heap_.data();
    }
    std::fill(inline_, inline_ + n, T());
    return inline_;
  }

 private:
  T inline_[kInline];
  std::vector<T> heap_;
};

// A checked call. agents.held and agents.state point into `held` and `state`,
// so a Call stays where check() filled it.
struct Call {
  Economy economy;
  Agents agents;
  Copies<unsigned char, 16> held;  // 1 for each agent held at the borrowing limit
  Copies<int, 16> state;           // 0-based income state of each agent not held (0 when held)
  bool grossRate = false;          // r >= 1: see grossRateWarning
  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
};

// The notice of a call with r >= 1. r is the net rate (the Euler equation
// has beta*(1+r)); toolkits that take the gross factor R = 1+r lead users to
// pass 1.03 where 0.03 is meant, which runs and gives wrong consumption. The
// results are those of the r given; the notice asks. `name` is how the host
// names r ("r", "par(4)").
inline std::string grossRateWarning(const char* name, double r, const contract::Vocabulary& words) {
  // 1 + r and the net rate of a gross factor r, as a user would write them (1 + 1.03 is 2.0300000000000002).
  char factor[32], meant[32];
  std::snprintf(factor, sizeof factor, "%.6g", 1.0 + r);
  std::snprintf(meant, sizeof meant, "%.6g", r - 1.0);
  return std::string(name) + " = " + words.number(r) + " is read as the net interest rate r, so the gross factor " +
         "1 + r is " + factor + ". Was the gross factor given? Then pass " + name + " = " + meant + " instead.";
}

namespace detail {

template <class T>
void decodeHeld(const void* data, std::size_t n, unsigned char* held) {
  const T* v = static_cast<const T*>(data);
  for (std::size_t i = 0; i < n; ++i) held[i] = v[i] > T(0) ? 1 : 0;  // NaN is not held
}

// The held flags by value in the array's class: a double 1 or a uint8 200 is
// held as the caller wrote it, whatever its bytes. False for a class no flag may have.
inline bool decodeHeld(const contract::ArrayView& a, unsigned char* held) {
  using contract::Kind;
  const std::size_t n = a.count;
  if (n == 0) return true;
  switch (a.kind) {
    case Kind::Logical:  // one byte, 0 or 1
    case Kind::UInt8:
      decodeHeld<unsigned char>(a.data, n, held);
      return true;
    case Kind::Int8:
      decodeHeld<signed char>(a.data, n, held);
      return true;
    case Kind::Int16:
      decodeHeld<std::int16_t>(a.data, n, held);
      return true;
    case Kind::UInt16:
      decodeHeld<std::uint16_t>(a.data, n, held);
      return true;
    case Kind::Int32:
      decodeHeld<std::int32_t>(a.data, n, held);
      return true;
    case Kind::UInt32:
      decodeHeld<std::uint32_t>(a.data, n, held);
      return true;
    case Kind::Int64:
      decodeHeld<std::int64_t>(a.data, n, held);
      return true;
    case Kind::UInt64:
      decodeHeld<std::uint64_t>(a.data, n, held);
      return true;
    case Kind::Single:
      decodeHeld<float>(a.data, n, held);
      return true;
    case Kind::Double:
      decodeHeld<double>(a.data, n, held);
      return true;
    default:
      return false;
  }
}

inline bool flagClass(const contract::ArrayView& a) {
  using contract::Kind;
  switch (a.kind) {
    case Kind::Logical:
    case Kind::Double:
    case Kind::Single:
    case Kind::Int8:
    case Kind::UInt8:
    case Kind::Int16:
    case Kind::UInt16:
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64:
    case Kind::UInt64:
      return !a.complex && !a.sparse;
    default:
      return false;
  }
}

}  // namespace detail

// Fills `call` from the request, or says why the call is refused.
inline contract::Refusal check(const Request& in, const contract::Vocabulary& words, Call& call) {
  using contract::Reason;
  using contract::refuse;
  static const char* const names[IN_ARRAYS] = {"lo", "hi", "held", "Cnext", "grid", "state", "P", "cash"};
  const auto arg = [&](int slot) { return words.argument(names[slot], slot); };
  const contract::ArrayView* const arrays[IN_ARRAYS] = {&in.lo,   &in.hi,    &in.held, &in.Cnext,
                                                        &in.grid, &in.state, &in.P,    &in.cash};
  for (int slot = 0; slot < IN_ARRAYS; ++slot) {
    if (slot == IN_HELD) {
      if (!detail::flagClass(in.held))
        return refuse(Reason::Class, "%s must be %s; got %s array.", arg(slot).c_str(), words.flagsExpected(),
                      contract::describe(in.held).c_str());
    } else if (auto r = contract::requireDoubles(*arrays[slot], names[slot], slot, words)) {
      return r;
    }
  }

  // One element per agent in each per-agent input, rows or columns alike.
  if (!in.lo.isVector())
    return refuse(Reason::Size, "%s is %s; expected a vector with one element per agent.", arg(IN_LO).c_str(),
                  words.shape(in.lo).c_str());
  const std::size_t n = in.lo.count;
  if (auto r = contract::requireCount(n, "The number of agents", words.elementsOf("lo"))) return r;
  for (int slot : {IN_HI, IN_HELD, IN_STATE, IN_CASH}) {
    const contract::ArrayView& a = *arrays[slot];
    if (!a.isVector() || a.count != n)
      return refuse(Reason::Size, "%s is %s; expected a vector of N = %s, one per agent as in lo.", arg(slot).c_str(),
                    words.shape(a).c_str(), contract::elements(n).c_str());
  }

  // The economy's sizes, and the arrays that must have them.
  if (in.ns < 1 || in.ns > contract::kMaxCount)
    return refuse(Reason::Value, "The number of income states ns = %s is %zu; expected 1 .. %zu.", in.nsFrom, in.ns,
                  contract::kMaxCount);
  if (in.m < 2 || in.m > contract::kMaxCount)
    return refuse(Reason::Value, "The number of grid points m = %s is %zu; expected 2 .. %zu.", in.mFrom, in.m,
                  contract::kMaxCount);
  const int ns = static_cast<int>(in.ns), m = static_cast<int>(in.m);
  // The sizes as a message writes them (only a refusal needs them).
  const auto sized = [&](int rows, int cols) { return words.shape(std::to_string(rows), std::to_string(cols)); };

  const contract::ArrayView& Cnext = in.Cnext;
  const bool tableShape = Cnext.isMatrix() && Cnext.rows == in.ns && Cnext.cols == in.m;
  // ns*m without forming a product that could wrap.
  const bool tableVector =
      in.CnextAsVector && Cnext.isVector() && Cnext.count % in.ns == 0 && Cnext.count / in.ns == in.m;
  if (!tableShape && !tableVector) {
    if (Cnext.isMatrix() && Cnext.rows == in.m && Cnext.cols == in.ns)
      return refuse(Reason::Size,
                    "%s is %s; expected %s = %s: rows are income states and columns grid points (pass %s).",
                    arg(IN_CNEXT).c_str(), words.shape(Cnext).c_str(), words.shape("ns", "m").c_str(),
                    sized(ns, m).c_str(), words.transposed("Cnext").c_str());
    return refuse(Reason::Size, "%s is %s; expected %s = %s from %s%s.", arg(IN_CNEXT).c_str(),
                  words.shape(Cnext).c_str(), words.shape("ns", "m").c_str(), sized(ns, m).c_str(), in.sizesFrom,
                  in.CnextAsVector ? ", or a vector of ns*m elements" : "");
  }
  if (!in.grid.isVector() || in.grid.count != in.m)
    return refuse(Reason::Size, "%s is %s; expected a vector of m = %s = %d elements.", arg(IN_GRID).c_str(),
                  words.shape(in.grid).c_str(), in.mFrom, m);
  if (!(in.P.isMatrix() && in.P.rows == in.ns && in.P.cols == in.ns))
    return refuse(Reason::Size, "%s is %s; expected %s = %s from %s.", arg(IN_P).c_str(), words.shape(in.P).c_str(),
                  words.shape("ns", "ns").c_str(), sized(ns, ns).c_str(), in.nsFrom);

  // Every check of class and size is done: the flags and states are read
  // once, by value, and the kernels read only these copies.
  unsigned char* const held = call.held.assign(n);
  if (!detail::decodeHeld(in.held, held))  // not reached: flagClass said yes
    return refuse(Reason::Class, "%s must be %s; got %s array.", arg(IN_HELD).c_str(), words.flagsExpected(),
                  contract::describe(in.held).c_str());
  // A held agent's state is never used, so it may be anything.
  int* const states = call.state.assign(n);
  const double first = words.firstPosition();
  const double* state = in.state.doubles();
  for (std::size_t i = 0; i < n; ++i) {
    if (held[i] != 0) continue;
    const double s = state[i];
    if (!(s >= first && s < ns + first))
      return refuse(Reason::Value, "%s of agent %zu is %s; expected %d .. %d.", arg(IN_STATE).c_str(),
                    i + static_cast<std::size_t>(words.firstPosition()), words.number(s).c_str(), words.firstPosition(),
                    ns - 1 + words.firstPosition());
    states[i] = static_cast<int>(s - first);
  }

  call.economy =
      Economy{in.Cnext.doubles(), in.grid.doubles(), in.P.doubles(), ns, m, in.beta * (in.r + 1.0), in.sigma};
  call.agents = Agents{in.lo.doubles(), in.hi.doubles(), held, states, in.cash.doubles(), n};
  call.grossRate = in.r >= 1.0;  // not for a NaN
  return {};
}

}  // namespace focbisect

#endif
