// [c, resid] = focbisect(lo, hi, held, Cnext, grid, state, P, cash, par): for
// each agent the consumption that meets the first-order condition
//   c^-sigma = beta*(1+r) * sum_j P(s,j) * c'_j(cash - c)^-sigma
// by bisection in [lo, hi], or the whole of cash for an agent held at the
// borrowing limit. The call's contract is in focbisect/contract.hpp, the work
// in driver.hpp and bisect.hpp.
#include <new>

#include "focbisect/contract.hpp"
#include "focbisect/driver.hpp"
#include "host/mex.hpp"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Mex mex("focbisect", nlhs, plhs, nrhs, prhs);
  mex.run([&]() -> contract::Refusal {
    focbisect::Call call;
    if (auto refused = focbisect::check(mex.nrhs(), mex.nlhs(), mex.inputs(), call)) return refused;

    focbisect::Results out;
    out.c = mex.result(focbisect::OUT_C, 1, call.agents.n);
    out.resid = mex.result(focbisect::OUT_RESID, 1, call.agents.n);
    if (call.agents.n == 0) return {};

    const focbisect::Solver solver(call.economy);
    common::Stop stop(host::interruptPending);
    const common::Status status = solver.run(call.agents, out, stop, common::kHostThreads);
    if (status == common::Status::Interrupted) return contract::interrupted();
    if (status == common::Status::OutOfMemory) throw std::bad_alloc();
    return {};
  });
}
