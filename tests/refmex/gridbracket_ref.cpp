// [idx, w] = gridbracket_ref(x, grid): the straightforward implementation of
// tests/gridbracket/reference.hpp as a MEX file, for the in-Octave tests and
// the benchmarks. Inputs are trusted: real double vectors (a row or a column),
// counted by their elements; a grid of at least 2 points when x is not empty.
#include <algorithm>
#include <vector>

#include "gridbracket/reference.hpp"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) mexErrMsgIdAndTxt("gridbracket_ref:nrhs", "Two input arguments required.");
  const double* xp = mxGetPr(prhs[0]);
  const double* gp = mxGetPr(prhs[1]);
  const std::vector<double> x(xp, xp + mxGetNumberOfElements(prhs[0]));
  const std::vector<double> grid(gp, gp + mxGetNumberOfElements(prhs[1]));
  const reference::Bracket out = reference::gridbracket(x, grid);
  plhs[0] = mxCreateDoubleMatrix(1, x.size(), mxREAL);
  std::copy(out.idx.begin(), out.idx.end(), mxGetPr(plhs[0]));
  if (nlhs > 1) {
    plhs[1] = mxCreateDoubleMatrix(1, x.size(), mxREAL);
    std::copy(out.w.begin(), out.w.end(), mxGetPr(plhs[1]));
  }
}
