// [A, C, k] = ringpath(Y, R, beta, sigma): for each income profile (column of
// Y) the borrowing-limited pass once around the ring that starts with zero
// assets and ends with (almost) none, and the start period of that pass.
// The call's contract is in ringpath/contract.hpp, the work in driver.hpp.
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "host/mex.hpp"
#include "mex.h"
#include "ringpath/contract.hpp"
#include "ringpath/driver.hpp"
#include "ringpath/notices.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Mex mex("ringpath", nlhs, plhs, nrhs, prhs);
  mex.run([&]() -> contract::Refusal {
    ringpath::Call call;
    if (auto refused = ringpath::check(mex.nrhs(), mex.nlhs(), mex.inputs(), call)) return refused;
    if (call.rowOfProfiles) mex.warn("rowVector", ringpath::rowWarning());

    ringpath::Paths out;
    out.A = mex.result(ringpath::OUT_A, call.rows + 1, call.cols);
    out.C = mex.result(ringpath::OUT_C, call.rows, call.cols);
    out.k = mex.result(ringpath::OUT_K, 1, call.cols);
    if (call.cols == 0) return {};

    std::vector<char> noStart(call.cols, 0);
    out.noStart = noStart.data();
    const ringpath::Solver solver(call.Y.n, call.par);
    common::Stop stop(host::interruptPending);
    const common::Status status = solver.run(call.Y, out, stop, common::kHostThreads);
    if (status == common::Status::Interrupted) return contract::interrupted();
    if (status == common::Status::OutOfMemory) throw std::bad_alloc();

    // A notice for each of the first columns without an accepted start, one line for the rest.
    std::size_t unaccepted = 0;
    if (!ringpath::countNoStart(noStart.data(), call.cols, &unaccepted, stop)) return contract::interrupted();
    mex.warn("noStart", ringpath::noStartNotice(), std::min(unaccepted, ringpath::kNoStartNotices));
    if (unaccepted > ringpath::kNoStartNotices)
      mex.warn("noStart", ringpath::noStartSummary(unaccepted - ringpath::kNoStartNotices).c_str());
    return {};
  });
}
