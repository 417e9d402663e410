// [A, k, v] = ringsmooth(Y, R): for each income profile (column of Y), repeated
// forever, the position where its present value is largest, that value, and
// the asset path of constant consumption that is zero there.
// The call's contract is in ringsmooth/contract.hpp, the work in driver.hpp.
#include <cstddef>

#include "host/mex.hpp"
#include "mex.h"
#include "ringsmooth/contract.hpp"
#include "ringsmooth/driver.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace ringsmooth;
  host::Mex mex("ringsmooth", nlhs, plhs, nrhs, prhs);
  mex.run([&]() -> contract::Refusal {
    if (auto refused =
            mex.counts(IN_COUNT, "Two input arguments required.", 0, OUT_COUNT, "Max three output arguments allowed."))
      return refused;
    unsigned threads = 1;  // the threaded build: RINGTOOLS_NUM_THREADS, else one per usable CPU
    if (auto refused = host::threadsOfCall(&threads)) return refused;
    const Request request{mex.in(IN_Y), mex.in(IN_R)};
    Call call;
    if (auto refused = check(request, host::words(), call)) return refused;
    if (call.rowOfProfiles) mex.warn("rowVector", common::rowOfProfilesWarning(host::words()).c_str());

    const std::size_t n = static_cast<std::size_t>(call.Y.n), p = call.Y.p;
    Results out;
    out.A = mex.result(OUT_A, n, p);               // asset paths; slot 0 always exists
    out.index.oneBased = mex.result(OUT_K, 1, p);  // k: 1-based peak position
    out.v = mex.result(OUT_V, 1, p);               // v: the largest perpetual value
    if (p == 0) return {};

    const Smoother smoother(call.Y.n, call.R);
    common::Stop stop(host::interruptPending);
    return host::refusalOf(smoother.run(call.Y, out, stop, threads));
  });
}
