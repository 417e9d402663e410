// [idx, w] = gridbracket_ref(x, grid): the straightforward scan of
// tests/gridbracket/reference.hpp as a MEX file, for the benchmarks only.
// Inputs are trusted (real double row vectors, grid of at least 2 points).
#include <vector>

#include "gridbracket/reference.hpp"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) mexErrMsgIdAndTxt("gridbracket_ref:nrhs", "Two input arguments required.");
  const double* xp = mxGetPr(prhs[0]);
  const double* gp = mxGetPr(prhs[1]);
  const std::vector<double> x(xp, xp + mxGetN(prhs[0])), grid(gp, gp + mxGetN(prhs[1]));
  const reference::Bracket out = reference::gridbracket(x, grid);
  plhs[0] = mxCreateDoubleMatrix(1, x.size(), mxREAL);
  std::copy(out.idx.begin(), out.idx.end(), mxGetPr(plhs[0]));
  if (nlhs > 1) {
    plhs[1] = mxCreateDoubleMatrix(1, x.size(), mxREAL);
    std::copy(out.w.begin(), out.w.end(), mxGetPr(plhs[1]));
  }
}
