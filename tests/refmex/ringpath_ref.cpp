// [A, C, k] = ringpath_ref(Y, R, beta, sigma): the straightforward reference
// implementation of tests/ringpath/reference.hpp as a MEX file, for the
// benchmarks and the Octave tests. Inputs are trusted (real doubles, Y with at least one row).
#include <algorithm>
#include <vector>

#include "mex.h"
#include "ringpath/reference.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 4) mexErrMsgIdAndTxt("ringpath_ref:nrhs", "Four input arguments required.");
  if (nlhs != 3) mexErrMsgIdAndTxt("ringpath_ref:nlhs", "Three output arguments required.");
  const int n = static_cast<int>(mxGetM(prhs[0])), p = static_cast<int>(mxGetN(prhs[0]));
  const double* Yp = mxGetPr(prhs[0]);
  const std::vector<double> Y(Yp, Yp + static_cast<std::size_t>(n) * p);
  const reference::Result out =
      reference::ringpath(Y, n, p, mxGetPr(prhs[1])[0], mxGetPr(prhs[2])[0], mxGetPr(prhs[3])[0]);
  for (int w = 0; w < out.warnings; ++w) mexPrintf("Warning: k = T!!!\n");
  const std::vector<double>* parts[] = {&out.A, &out.C, &out.k};
  const int rows[] = {n + 1, n, 1};
  for (int slot = 0; slot < 3; ++slot) {
    plhs[slot] = mxCreateDoubleMatrix(rows[slot], p, mxREAL);
    std::copy(parts[slot]->begin(), parts[slot]->end(), mxGetPr(plhs[slot]));
  }
}
