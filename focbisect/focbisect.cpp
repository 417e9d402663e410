// [c, resid] = focbisect(lo, hi, held, Cnext, grid, state, P, cash, par): for
// each agent the consumption that meets the first-order condition
//   c^-sigma = beta*(1+r) * sum_j P(s,j) * c'_j(cash - c)^-sigma
// by bisection in [lo, hi], or the whole of cash for an agent held at the
// borrowing limit. The call's contract is in focbisect/contract.hpp, the work
// in driver.hpp and bisect.hpp.
//
// par is [ns m beta r sigma]: the economy's sizes and parameters in one
// vector, as MATLAB callers pass them; further elements are ignored.
#include <cstddef>
#include <string>

#include "focbisect/contract.hpp"
#include "focbisect/driver.hpp"
#include "host/mex.hpp"
#include "mex.h"

namespace {

enum { IN_PAR = focbisect::IN_ARRAYS, IN_COUNT };
enum Parameter { PAR_NS, PAR_M, PAR_BETA, PAR_R, PAR_SIGMA, PAR_COUNT };

// A count from par (ns or m): at least `least` and at most kMaxCount after truncation toward zero.
contract::Refusal parCount(double v, const char* what, int least, std::size_t* count) {
  if (v >= least && v < static_cast<double>(contract::kMaxCount) + 1.0) {
    *count = static_cast<std::size_t>(static_cast<int>(v));
    return {};
  }
  return contract::refuse(contract::Reason::Value,
                          "%s is %s; expected %d .. %zu after truncation toward zero (par is [ns m beta r sigma]).",
                          what, contract::shown(v).c_str(), least, contract::kMaxCount);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace focbisect;
  host::Mex mex("focbisect", nlhs, plhs, nrhs, prhs, 1u << IN_PAR);  // par: elements only
  mex.run([&]() -> contract::Refusal {
    if (auto refused =
            mex.counts(IN_COUNT, "Nine input arguments required.", 0, OUT_COUNT, "Too many output arguments."))
      return refused;
    unsigned threads = 1;  // the threaded build: RINGTOOLS_NUM_THREADS, else one per usable CPU
    if (auto refused = host::threadsOfCall(&threads)) return refused;

    Request request{mex.in(IN_LO),   mex.in(IN_HI),    mex.in(IN_HELD), mex.in(IN_CNEXT),
                    mex.in(IN_GRID), mex.in(IN_STATE), mex.in(IN_P),    mex.in(IN_CASH)};
    const contract::ArrayView& par = mex.in(IN_PAR);
    if (auto r = contract::requireDoubles(par, "par", IN_PAR, host::words())) return r;
    if (par.count < PAR_COUNT)
      return contract::refuse(contract::Reason::Size,
                              "par (argument 9) has %s; expected at least 5: [ns m beta r sigma].",
                              contract::elements(par.count).c_str());
    const double* p = par.doubles();
    if (auto r = parCount(p[PAR_NS], "The number of income states ns = par(1)", 1, &request.ns)) return r;
    if (auto r = parCount(p[PAR_M], "The number of grid points m = par(2)", 2, &request.m)) return r;
    request.nsFrom = "par(1)";
    request.mFrom = "par(2)";
    request.sizesFrom = "par";
    request.beta = p[PAR_BETA];
    request.r = p[PAR_R];
    request.sigma = p[PAR_SIGMA];

    Call call;
    if (auto refused = check(request, host::words(), call)) return refused;
    if (call.grossRate) mex.warn("grossRate", grossRateWarning("par(4)", request.r, host::words()).c_str());

    Results out;
    out.c = mex.result(OUT_C, 1, call.agents.n);          // consumption
    out.resid = mex.result(OUT_RESID, 1, call.agents.n);  // what is left of the condition
    if (call.agents.n == 0) return {};

    const Solver solver(call.economy);
    common::Stop stop(host::interruptPending);
    return host::refusalOf(solver.run(call.agents, out, stop, threads));
  });
}
