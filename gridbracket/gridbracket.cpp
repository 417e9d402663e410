// [idx, w] = gridbracket(x, grid): for each query point the 1-based left end of
// its grid interval and the weight linear interpolation gives that end.
// The call's contract is in gridbracket/contract.hpp, the work in driver.hpp.
#include <new>

#include "gridbracket/contract.hpp"
#include "gridbracket/driver.hpp"
#include "host/mex.hpp"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Mex mex("gridbracket", nlhs, plhs, nrhs, prhs);
  mex.run([&]() -> contract::Refusal {
    gridbracket::Call call;
    if (auto refused = gridbracket::check(mex.nrhs(), mex.nlhs(), mex.inputs(), call)) return refused;

    gridbracket::Brackets out;
    out.idx = mex.result(gridbracket::OUT_IDX, 1, call.x.n);
    out.w = mex.result(gridbracket::OUT_W, 1, call.x.n);

    common::Stop stop(host::interruptPending);
    const common::Status status = gridbracket::run(call.x, call.grid, out, stop, common::kHostThreads);
    if (status == common::Status::Interrupted) return contract::interrupted();
    if (status == common::Status::OutOfMemory) throw std::bad_alloc();
    return {};
  });
}
