// [idx, w] = gridbracket(x, grid): for each query point the 1-based left end of
// its grid interval and the weight linear interpolation gives that end.
// The call's contract is in gridbracket/contract.hpp, the work in driver.hpp.
#include "gridbracket/contract.hpp"
#include "gridbracket/driver.hpp"
#include "host/mex.hpp"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace gridbracket;
  host::Mex mex("gridbracket", nlhs, plhs, nrhs, prhs);
  mex.run([&]() -> contract::Refusal {
    if (auto refused =
            mex.counts(IN_COUNT, "Two input arguments required.", 0, OUT_COUNT, "Too many output arguments."))
      return refused;
    unsigned threads = 1;  // the threaded build: RINGTOOLS_NUM_THREADS, else one per usable CPU
    if (auto refused = host::threadsOfCall(&threads)) return refused;
    const Request request{mex.in(IN_X), mex.in(IN_GRID)};
    Call call;
    if (auto refused = check(request, host::words(), call)) return refused;

    Brackets out;
    out.index.oneBased = mex.result(OUT_IDX, 1, call.x.n);  // idx: 1-based left grid index
    out.w = mex.result(OUT_W, 1, call.x.n);                 // w: weight of the left point

    common::Stop stop(host::interruptPending);
    return host::refusalOf(run(call.x, call.grid, out, stop, threads));
  });
}
