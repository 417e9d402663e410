// The plug-ins' entry points as the test programs link them: each gateway is
// compiled against the stand-in host with mexFunction renamed after it.
#ifndef RINGTOOLS_TESTS_GATEWAYS_HPP
#define RINGTOOLS_TESTS_GATEWAYS_HPP

#include "mex.h"

extern "C" {
void mexFunction_ringpath(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_ringsmooth(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_focbisect(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_gridbracket(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// The threaded build of each (ringtools_add_threaded_gtest links it where a test needs it).
void mexFunction_ringpath_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_ringsmooth_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_focbisect_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_gridbracket_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}

#endif
