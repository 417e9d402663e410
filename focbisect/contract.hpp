// What a call of [c, resid] = focbisect(lo, hi, held, Cnext, grid, state, P,
// cash, par) must look like, for every host.
//
//   slot  name   shape             meaning
//   in 0  lo     vector, N         lower end of each agent's bracket; N = numel(lo)
//   in 1  hi     vector, N         upper end of each bracket
//   in 2  held   vector, N         held at the borrowing limit when > 0; logical or any real numeric class, by value
//   in 3  Cnext  ns x m, or ns*m   next-period consumption, column-major: state j (row), grid point l (column)
//   in 4  grid   vector, m         asset grid, increasing (an unordered grid is searched point by point)
//   in 5  state  vector, N         income state, 1-based, truncated; read only for agents not held
//   in 6  P      ns x ns           transition matrix, column-major: P(s,j) from state s to state j
//   in 7  cash   vector, N         cash on hand
//   in 8  par    >= 5 elements     [ns m beta r sigma]: ns, m truncated toward zero; the rest ignored
//   out 0 c      1 x N             consumption
//   out 1 resid  1 x N             0 when converged, the imbalance left after 100 bisections, -1 for a held agent
#ifndef RINGTOOLS_FOCBISECT_CONTRACT_HPP
#define RINGTOOLS_FOCBISECT_CONTRACT_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/contract.hpp"
#include "focbisect/bisect.hpp"

namespace focbisect {

enum Input { IN_LO, IN_HI, IN_HELD, IN_CNEXT, IN_GRID, IN_STATE, IN_P, IN_CASH, IN_PAR, IN_COUNT };
enum Output { OUT_C, OUT_RESID, OUT_COUNT };
enum Parameter { PAR_NS, PAR_M, PAR_BETA, PAR_R, PAR_SIGMA, PAR_COUNT };

// A checked call. agents.held points into `held`, so a Call stays where check() filled it.
struct Call {
  Economy economy;
  Agents agents;
  std::vector<unsigned char> held;  // 1 for each agent held at the borrowing limit
  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
};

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
    case Kind::Logical:  // bool in MATLAB, unsigned char in Octave: one byte, 0 or 1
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
    case Kind::Logical: case Kind::Double: case Kind::Single: case Kind::Int8: case Kind::UInt8: case Kind::Int16:
    case Kind::UInt16: case Kind::Int32: case Kind::UInt32: case Kind::Int64: case Kind::UInt64:
      return !a.complex && !a.sparse;
    default:
      return false;
  }
}

// A count from par (ns or m): at least `least` and at most kMaxCount after truncation toward zero.
inline contract::Refusal parCount(double v, const char* what, int least, int* count) {
  if (v >= least && v < static_cast<double>(contract::kMaxCount) + 1.0) {
    *count = static_cast<int>(v);
    return {};
  }
  return contract::refuse(contract::Reason::Value,
                          "%s is %s; expected %d .. %zu after truncation toward zero (par is [ns m beta r sigma]).",
                          what, contract::shown(v).c_str(), least, contract::kMaxCount);
}

}  // namespace detail

// Fills `call` from the inputs, or says why the call is refused.
inline contract::Refusal check(int nrhs, int nlhs, const contract::ArrayView* in, Call& call) {
  using contract::Reason;
  using contract::refuse;
  using contract::shape;
  if (nrhs != IN_COUNT) return refuse(Reason::InputCount, "Nine input arguments required.");
  if (nlhs > OUT_COUNT) return refuse(Reason::ResultCount, "Too many output arguments.");

  static const char* const names[IN_COUNT] = {"lo", "hi", "held", "Cnext", "grid", "state", "P", "cash", "par"};
  for (int slot = 0; slot < IN_COUNT; ++slot) {
    if (slot == IN_HELD) {
      if (!detail::flagClass(in[slot]))
        return refuse(Reason::Class, "held (argument 3) must be a real, full logical or numeric array; got %s array.",
                      contract::describe(in[slot]).c_str());
    } else if (auto r = contract::requireDoubles(in[slot], names[slot], slot)) {
      return r;
    }
  }

  // One element per agent in each per-agent input, rows or columns alike.
  const contract::ArrayView& lo = in[IN_LO];
  if (!lo.isVector())
    return refuse(Reason::Size, "lo (argument 1) is %s; expected a vector with one element per agent.",
                  shape(lo).c_str());
  const std::size_t n = lo.count;
  if (auto r = contract::requireCount(n, "The number of agents (elements of lo)")) return r;
  for (int slot : {IN_HI, IN_HELD, IN_STATE, IN_CASH}) {
    const contract::ArrayView& a = in[slot];
    if (!a.isVector() || a.count != n)
      return refuse(Reason::Size, "%s (argument %d) is %s; expected a vector of N = %s, one per agent as in lo.",
                    names[slot], slot + 1, shape(a).c_str(), contract::elements(n).c_str());
  }

  // The economy's sizes come from par, and the arrays must have them.
  const contract::ArrayView& par = in[IN_PAR];
  if (par.count < PAR_COUNT)
    return refuse(Reason::Size, "par (argument 9) has %s; expected at least 5: [ns m beta r sigma].",
                  contract::elements(par.count).c_str());
  const double* p = par.doubles();
  int ns = 0, m = 0;
  if (auto r = detail::parCount(p[PAR_NS], "The number of income states ns = par(1)", 1, &ns)) return r;
  if (auto r = detail::parCount(p[PAR_M], "The number of grid points m = par(2)", 2, &m)) return r;
  const std::size_t states = static_cast<std::size_t>(ns), points = static_cast<std::size_t>(m);

  const contract::ArrayView& Cnext = in[IN_CNEXT];
  const bool tableShape = Cnext.isMatrix() && Cnext.rows == states && Cnext.cols == points;
  // ns*m without forming a product that could wrap.
  const bool tableVector = Cnext.isVector() && Cnext.count % states == 0 && Cnext.count / states == points;
  if (!tableShape && !tableVector) {
    if (Cnext.isMatrix() && Cnext.rows == points && Cnext.cols == states)
      return refuse(Reason::Size,
                    "Cnext (argument 4) is %s; expected ns-by-m = %d-by-%d: rows are income states and columns grid "
                    "points (pass Cnext.').",
                    shape(Cnext).c_str(), ns, m);
    return refuse(Reason::Size,
                  "Cnext (argument 4) is %s; expected ns-by-m = %d-by-%d from par, or a vector of ns*m elements.",
                  shape(Cnext).c_str(), ns, m);
  }
  const contract::ArrayView& grid = in[IN_GRID];
  if (!grid.isVector() || grid.count != points)
    return refuse(Reason::Size, "grid (argument 5) is %s; expected a vector of m = par(2) = %d elements.",
                  shape(grid).c_str(), m);
  const contract::ArrayView& P = in[IN_P];
  if (!(P.isMatrix() && P.rows == states && P.cols == states))
    return refuse(Reason::Size, "P (argument 7) is %s; expected ns-by-ns = %d-by-%d from par(1).", shape(P).c_str(),
                  ns, ns);

  // Every check of class and size is done: the flags are read once, by value.
  call.held.assign(n, 0);
  if (!detail::decodeHeld(in[IN_HELD], call.held.data()))  // not reached: flagClass said yes
    return refuse(Reason::Class, "held (argument 3) must be a real, full logical or numeric array; got %s array.",
                  contract::describe(in[IN_HELD]).c_str());

  // States are 1-based; a held agent's state is never used, so it may be anything.
  const double* state = in[IN_STATE].doubles();
  for (std::size_t i = 0; i < n; ++i) {
    if (call.held[i] != 0) continue;
    const double s = state[i];
    if (!(s >= 1.0 && s < ns + 1.0))
      return refuse(Reason::Value, "state (argument 6) of agent %zu is %s; expected 1 .. %d.", i + 1,
                    contract::shown(s).c_str(), ns);
  }

  call.economy = Economy{Cnext.doubles(), grid.doubles(), P.doubles(), ns, m, p[PAR_BETA] * (p[PAR_R] + 1.0),
                         p[PAR_SIGMA]};
  call.agents = Agents{lo.doubles(), in[IN_HI].doubles(), call.held.data(), state, in[IN_CASH].doubles(), n};
  return {};
}

}  // namespace focbisect

#endif
