// [c, resid] = focbisect(lo, hi, held, Cnext, grid, state, P, cash, par): for
// each agent the consumption that meets the first-order condition
//   c^-sigma = beta*(1+r) * sum_j P(s,j) * c'_j(cash - c)^-sigma
// by bisection in [lo, hi], or the whole of cash for an agent held at the
// borrowing limit.
//
//   slot  name   shape          meaning
//   in 0  lo     N elements     lower end of each bracket; N = its columns, or its rows when it has one column
//   in 1  hi     N elements     upper end of each bracket
//   in 2  held   N elements     held at the borrowing limit when > 0; logical or any real numeric class, by value
//   in 3  Cnext  >= ns*m        next-period consumption, ns x m column-major: state j (row), grid point l (column)
//   in 4  grid   >= m           asset grid, increasing (not checked)
//   in 5  state  N elements     income state, 1-based, truncated; read only for agents not held
//   in 6  P      >= ns*ns       transition matrix, column-major: P(s,j) from state s to state j
//   in 7  cash   N elements     cash on hand
//   in 8  par    >= 5 elements  ns, m (both truncated toward zero), beta, r, sigma; the rest ignored
//   out 0 c      1 x N          consumption
//   out 1 resid  1 x N          0 when converged, the imbalance left after 100 bisections, -1 for a held agent
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "focbisect/bisect.hpp"
#include "host/gateway.hpp"
#include "host/workers.hpp"
#include "mex.h"

namespace {
enum Input { IN_LO, IN_HI, IN_HELD, IN_CNEXT, IN_GRID, IN_STATE, IN_P, IN_CASH, IN_PAR, IN_COUNT };
enum Output { OUT_C, OUT_RESID, OUT_COUNT };
enum Parameter { PAR_NS, PAR_M, PAR_BETA, PAR_R, PAR_SIGMA, PAR_COUNT };
// Agents per thread at the least: below this, starting a thread costs more than it saves.
constexpr std::size_t kMinAgentsPerWorker = 512;
// On grids this short the scan is as quick as halving.
constexpr int kScanUpTo = 16;

// A value in a message as the user would type it: NaN, Inf, or the shortest digits that give it back.
std::string shown(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

template <class T>
bool positive(const void* data, std::size_t i) {
  return static_cast<const T*>(data)[i] > T(0);
}

// The held flags read by the array's class, so that a double 1 or a uint8 200
// counts as held, as the caller wrote it, rather than by its raw bytes.
class HeldFlags {
 public:
  HeldFlags(const host::Gateway& g, int slot, const char* name) {
    const mxArray* a = g.input(slot);
    if (mxIsComplex(a) || mxIsSparse(a) || !(mxIsLogical(a) || mxIsNumeric(a)))
      g.fail(host::Reason::Class, "%s (argument %d) must be a real, full logical or numeric array; got %s array.", name,
             slot + 1, host::Gateway::describe(a).c_str());
    cls_ = mxGetClassID(a);
    count = mxGetNumberOfElements(a);
    if (count > 0) data_ = cls_ == mxLOGICAL_CLASS ? static_cast<const void*>(mxGetLogicals(a)) : mxGetData(a);
  }

  bool operator[](std::size_t i) const {
    switch (cls_) {
      case mxLOGICAL_CLASS:
        return positive<mxLogical>(data_, i);  // bool in MATLAB, unsigned char in Octave
      case mxDOUBLE_CLASS:
        return positive<double>(data_, i);
      case mxSINGLE_CLASS:
        return positive<float>(data_, i);
      case mxINT8_CLASS:
        return positive<signed char>(data_, i);
      case mxUINT8_CLASS:
        return positive<unsigned char>(data_, i);
      case mxINT16_CLASS:
        return positive<short>(data_, i);
      case mxUINT16_CLASS:
        return positive<unsigned short>(data_, i);
      case mxINT32_CLASS:
        return positive<int>(data_, i);
      case mxUINT32_CLASS:
        return positive<unsigned int>(data_, i);
      case mxINT64_CLASS:
        return positive<long long>(data_, i);
      case mxUINT64_CLASS:
        return positive<unsigned long long>(data_, i);
      default:
        return false;  // refused by the constructor
    }
  }

  std::size_t count = 0;

 private:
  mxClassID cls_ = mxUNKNOWN_CLASS;
  const void* data_ = nullptr;
};

// A count read from par, truncated toward zero, or the call ends.
int truncatedCount(const host::Gateway& g, double v, const char* what, int least) {
  if (!(v >= least && v < static_cast<double>(INT_MAX) + 1.0))
    g.fail(host::Reason::Value, "%s is %s; expected a value that truncates toward zero to %d .. %d.", what,
           shown(v).c_str(), least, INT_MAX);
  return static_cast<int>(v);
}

void requireElements(const host::Gateway& g, std::size_t count, std::size_t least, int slot, const char* name,
                     const char* expected) {
  if (count < least)
    g.fail(host::Reason::Size, "%s (argument %d) has %zu elements; expected at least %zu (%s).", name, slot + 1, count,
           least, expected);
}
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Gateway g("focbisect", nlhs, plhs, nrhs, prhs);
  g.requireInputs(IN_COUNT, "Nine input arguments required.");
  g.requireResultsAtMost(OUT_COUNT, "Too many output arguments.");

  const host::Matrix lo = g.doubles(IN_LO, "lo");
  const host::Matrix hi = g.doubles(IN_HI, "hi");
  const HeldFlags held(g, IN_HELD, "held");
  const host::Matrix Cnext = g.doubles(IN_CNEXT, "Cnext");
  const host::Matrix grid = g.doubles(IN_GRID, "grid");
  const host::Matrix state = g.doubles(IN_STATE, "state");
  const host::Matrix P = g.doubles(IN_P, "P");
  const host::Matrix cash = g.doubles(IN_CASH, "cash");
  const host::Matrix par = g.doubles(IN_PAR, "par");

  // A row or a column of agents alike.
  const std::size_t n = lo.cols == 1 ? lo.rows : lo.cols;
  if (lo.count < n)
    g.fail(host::Reason::Size,
           "lo (argument 1) has %zu columns but no rows; expected a row or column vector of agents.", lo.cols);
  requireElements(g, hi.count, n, IN_HI, "hi", "one per agent, as in lo");
  requireElements(g, held.count, n, IN_HELD, "held", "one per agent, as in lo");
  requireElements(g, state.count, n, IN_STATE, "state", "one per agent, as in lo");
  requireElements(g, cash.count, n, IN_CASH, "cash", "one per agent, as in lo");

  // The sizes of the economy come from par, not from the arrays' shapes.
  requireElements(g, par.count, PAR_COUNT, IN_PAR, "par", "ns, m, beta, r, sigma");
  const int ns = truncatedCount(g, par.data[PAR_NS], "The number of income states ns = par(1)", 1);
  const int m = truncatedCount(g, par.data[PAR_M], "The number of grid points m = par(2)", 2);
  const double beta = par.data[PAR_BETA];
  const double r = par.data[PAR_R];
  const double sigma = par.data[PAR_SIGMA];
  const double bR = beta * (r + 1.0);
  const std::size_t states = static_cast<std::size_t>(ns);
  const std::size_t points = static_cast<std::size_t>(m);
  if (Cnext.count / states < points)  // fewer than ns*m, without forming a product that could wrap
    g.fail(host::Reason::Size, "Cnext (argument 4) has %zu elements; expected at least ns*m = %d*%d.", Cnext.count, ns,
           m);
  requireElements(g, grid.count, points, IN_GRID, "grid", "m = par(2)");
  if (P.count / states < states)
    g.fail(host::Reason::Size, "P (argument 7) has %zu elements; expected at least ns*ns = %d*%d.", P.count, ns, ns);

  // States are 1-based; a held agent's state is never used, so it may be anything.
  for (std::size_t i = 0; i < n; ++i) {
    if (held[i]) continue;
    const double si = state.data[i];
    if (!(si >= 1.0 && si < ns + 1.0))
      g.fail(host::Reason::Value, "state (argument %d) of agent %zu is %s; expected 1 .. %d.", IN_STATE + 1, i + 1,
             shown(si).c_str(), ns);
  }

  double* c = g.result(OUT_C, 1, n);
  double* resid = g.result(OUT_RESID, 1, n);

  // The grid's order is looked at once per call; on an ordered grid the
  // interval is found by halving, with the same result as the scan.
  const bool ordered = m > kScanUpTo && focbisect::isOrdered(grid.data, m);
  // Agents are independent: blocks of them may run on threads of their own
  // (RINGTOOLS_THREADS); every check is done and every result created above.
  host::forEachBlock(n, host::blockCount(n, kMinAgentsPerWorker), [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (held[i]) {
        c[i] = cash.data[i];  // at the borrowing limit: consume all cash on hand
        if (resid) resid[i] = -1.0;
        continue;
      }
      const int s = static_cast<int>(state.data[i] - 1.0);
      double e = 0.0;
      c[i] = ordered ? focbisect::bisectConsumptionOrdered(lo.data[i], hi.data[i], Cnext.data, grid.data, s, P.data, ns,
                                                           m, cash.data[i], bR, sigma, &e)
                     : focbisect::bisectConsumption(lo.data[i], hi.data[i], Cnext.data, grid.data, s, P.data, ns, m,
                                                    cash.data[i], bR, sigma, &e);
      if (resid) resid[i] = e;
    }
  });
}
