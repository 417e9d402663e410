// [A, C, k] = ringpath(Y, R, beta, sigma), or its first one or two results: for each income profile (column of
// Y) the borrowing-limited pass once around the ring that starts with zero
// assets and ends with (almost) none, and the start period of that pass.
// The call's contract is in ringpath/contract.hpp, the work in driver.hpp.
#include <cstddef>
#include <cstdio>
#include <vector>

#include "host/mex.hpp"
#include "mex.h"
#include "ringpath/contract.hpp"
#include "ringpath/driver.hpp"
#include "ringpath/notices.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace ringpath;
  host::Mex mex("ringpath", nlhs, plhs, nrhs, prhs);
  mex.run([&]() -> contract::Refusal {
    if (auto refused =
            mex.counts(IN_COUNT, "Four input arguments required.", 0, OUT_COUNT, "Max three output arguments allowed."))
      return refused;
    unsigned threads = 1;  // the threaded build: RINGTOOLS_NUM_THREADS, else one per usable CPU
    if (auto refused = host::threadsOfCall(&threads)) return refused;
    const Request request{mex.in(IN_Y), mex.in(IN_R), mex.in(IN_BETA), mex.in(IN_SIGMA)};
    Call call;
    if (auto refused = check(request, host::words(), call)) return refused;
    if (call.rowOfProfiles) mex.warn("rowVector", common::rowOfProfilesWarning(host::words()).c_str());
    if (call.patient) mex.warn("patient", patientWarning());

    const std::size_t n = static_cast<std::size_t>(call.Y.n), p = call.Y.p;
    Paths out;
    out.A = mex.result(OUT_A, n + 1, p);           // assets, in pass order
    out.C = mex.result(OUT_C, n, p);               // consumption, if asked for
    out.index.oneBased = mex.result(OUT_K, 1, p);  // k: 1-based start period, if asked for
    if (p == 0) return {};

    std::vector<char> noStart(p, 0);
    out.noStart = noStart.data();
    const Solver solver(call.Y.n, call.par);
    common::Stop stop(host::interruptPending);
    if (auto refused = host::refusalOf(solver.run(call.Y, out, stop, threads))) return refused;

    // "k = T!!! (column j of p)" for each of the first columns without an
    // accepted start, in column order, and one line for the rest.
    NoStartNotices notices;
    if (!collectNoStart(noStart.data(), p, &notices, stop)) return contract::interrupted();
    giveNoStart(
        notices,
        [&](std::size_t column) {
          char text[96];
          std::snprintf(text, sizeof text, "k = T!!! (column %zu of %zu)", column + 1, p);
          mex.warn("noStart", text);
          return true;
        },
        [&](std::size_t further, std::size_t) {
          char text[256];
          std::snprintf(text, sizeof text,
                        "k = T!!! for %zu further %s as well (a notice is given for the first %zu only); "
                        "help ringpath shows how to find them all.",
                        further, further == 1 ? "column" : "columns", kNoStartNotices);
          mex.warn("noStart", text);
          return true;
        });
    return {};
  });
}
