// [c, resid] = focbisect_ref(lo, hi, held, Cnext, grid, state, P, cash, par):
// the straightforward reference implementation of tests/focbisect/reference.hpp
// as a MEX file, for the benchmarks and the in-Octave tests. Inputs are
// trusted: held is a logical array, the others real doubles of the sizes
// focbisect expects.
#include <algorithm>
#include <vector>

#include "focbisect/reference.hpp"
#include "mex.h"

namespace {
std::vector<double> all(const mxArray* a) {
  const double* d = mxGetPr(a);
  return std::vector<double>(d, d + mxGetNumberOfElements(a));
}
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 9) mexErrMsgIdAndTxt("focbisect_ref:nrhs", "Nine input arguments required.");
  if (!mxIsLogical(prhs[2])) mexErrMsgIdAndTxt("focbisect_ref:class", "held must be logical here.");
  const mxLogical* h = mxGetLogicals(prhs[2]);
  const std::vector<bool> held(h, h + mxGetNumberOfElements(prhs[2]));
  const reference::Population out = reference::focbisect(all(prhs[0]), all(prhs[1]), held, all(prhs[3]), all(prhs[4]),
                                                         all(prhs[5]), all(prhs[6]), all(prhs[7]), all(prhs[8]));
  const std::vector<double>* parts[] = {&out.c, &out.resid};
  for (int slot = 0; slot < std::max(nlhs, 1) && slot < 2; ++slot) {
    plhs[slot] = mxCreateDoubleMatrix(1, out.c.size(), mxREAL);
    std::copy(parts[slot]->begin(), parts[slot]->end(), mxGetPr(plhs[slot]));
  }
}
