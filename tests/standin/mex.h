/* Stand-in MEX host: the subset of the MEX C interface that our gateways call,
 * implemented in standin.cpp so gateways can be exercised (and fuzzed) in plain
 * C++ test programs. It declares only what the gateways and tests use; the same
 * gateway source compiles unchanged against Octave's and MATLAB's own mex.h. */
#ifndef RINGTOOLS_STANDIN_MEX_H
#define RINGTOOLS_STANDIN_MEX_H

#include <cstddef>

/* Gateways compiled against the stand-in ask it for Ctrl-C (host/mex.hpp). */
#define RINGTOOLS_STANDIN 1

typedef struct StandinArray mxArray;
typedef std::size_t mwSize;
typedef std::size_t mwIndex;
/* MATLAB's C++ mxLogical is bool (Octave's is unsigned char); the stand-in
 * takes MATLAB's, so gateways are tested against the stricter of the two. */
typedef bool mxLogical;
typedef char16_t mxChar;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

extern "C" {

/* The gateway entry point; test builds rename it per plug-in with a macro. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

double* mxGetPr(const mxArray* a);
void* mxGetData(const mxArray* a);
mxLogical* mxGetLogicals(const mxArray* a);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
mwSize mxGetNumberOfDimensions(const mxArray* a);
const mwSize* mxGetDimensions(const mxArray* a);
mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsSingle(const mxArray* a);
bool mxIsLogical(const mxArray* a);
bool mxIsChar(const mxArray* a);
bool mxIsCell(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsEmpty(const mxArray* a);

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c);
// Its bytes are 0xA5 (as a double, about -1.5e-106): whatever a gateway leaves unwritten shows.
mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c);
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID cls, mxComplexity c);
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c);
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
mxArray* mxCreateString(const char* s);
void mxDestroyArray(mxArray* a);

/* Both end the call: the stand-in throws, so control never comes back. */
void mexErrMsgTxt(const char* message);
void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
int mexPrintf(const char* format, ...);

/* The stand-in's Ctrl-C: true from the k-th poll of a call on (see standin::interruptAfter). */
bool standinInterruptPending(void);
}

#endif
