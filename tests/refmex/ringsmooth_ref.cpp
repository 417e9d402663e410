// [A, k, v] = ringsmooth_ref(Y, R): the straightforward reference
// implementation of tests/ringsmooth/reference.hpp as a MEX file, for the
// in-Octave tests (bit for bit against ringsmooth) and the Octave benchmark.
// Inputs are trusted (real double Y with at least one row, R > 1).
#include <algorithm>
#include <vector>

#include "mex.h"
#include "ringsmooth/reference.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) mexErrMsgIdAndTxt("ringsmooth_ref:nrhs", "Two input arguments required.");
  const int n = static_cast<int>(mxGetM(prhs[0])), p = static_cast<int>(mxGetN(prhs[0]));
  const double* Yp = mxGetPr(prhs[0]);
  const std::vector<double> Y(Yp, Yp + static_cast<std::size_t>(n) * p);
  const reference::Smooth out = reference::ringsmooth(Y, n, p, mxGetPr(prhs[1])[0]);
  const std::vector<double>* parts[] = {&out.A, &out.k, &out.v};
  for (int slot = 0; slot < std::max(nlhs, 1) && slot < 3; ++slot) {
    plhs[slot] = mxCreateDoubleMatrix(slot == 0 ? n : 1, p, mxREAL);
    std::copy(parts[slot]->begin(), parts[slot]->end(), mxGetPr(plhs[slot]));
  }
}
