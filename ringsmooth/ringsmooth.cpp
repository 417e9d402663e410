// [A, k, v] = ringsmooth(Y, R): for each income profile (column of Y), repeated
// forever, the position where its present value is largest, that value, and
// the asset path of constant consumption that is zero there.
// The call's contract is in ringsmooth/contract.hpp, the work in driver.hpp.
#include <new>

#include "host/mex.hpp"
#include "mex.h"
#include "ringsmooth/contract.hpp"
#include "ringsmooth/driver.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Mex mex("ringsmooth", nlhs, plhs, nrhs, prhs);
  mex.run([&]() -> contract::Refusal {
    ringsmooth::Call call;
    if (auto refused = ringsmooth::check(mex.nrhs(), mex.nlhs(), mex.inputs(), call)) return refused;
    if (call.rowOfProfiles) mex.warn("rowVector", ringsmooth::rowWarning());

    ringsmooth::Results out;
    out.A = mex.result(ringsmooth::OUT_A, call.rows, call.cols);  // slot 0 always exists
    out.k = mex.result(ringsmooth::OUT_K, 1, call.cols);
    out.v = mex.result(ringsmooth::OUT_V, 1, call.cols);
    if (call.cols == 0) return {};

    const ringsmooth::Smoother smoother(call.Y.n, call.R);
    common::Stop stop(host::interruptPending);
    const common::Status status = smoother.run(call.Y, out, stop, common::kHostThreads);
    if (status == common::Status::Interrupted) return contract::interrupted();
    if (status == common::Status::OutOfMemory) throw std::bad_alloc();
    return {};
  });
}
