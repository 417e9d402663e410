// Test-side view of the stand-in MEX host: build inputs, run a gateway the way
// MATLAB would, and see what it returned, printed or raised.
#ifndef RINGTOOLS_STANDIN_HPP
#define RINGTOOLS_STANDIN_HPP

#include <memory>
#include <string>
#include <vector>

#include "mex.h"

namespace standin {

using MexGateway = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// What mexErrMsgTxt / mexErrMsgIdAndTxt throw to end a call.
struct MexError {
  std::string id;
  std::string message;
};

struct ArrayDeleter {
  void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// A warning given through mexWarnMsgIdAndTxt.
struct Warning {
  std::string id;
  std::string message;
};

struct Outcome {
  bool failed = false;
  std::string id;                  // error identifier ("" for mexErrMsgTxt)
  std::string message;             // error text
  std::string printed;             // everything the call sent to mexPrintf
  std::vector<Array> results;      // one per slot 0 .. max(nlhs,1)-1; null where none was stored
  long arraysAliveAtError = 0;     // arrays the call had created when it failed
  bool offThreadHostCall = false;  // a host function was called from another thread
  std::vector<Warning> warnings;   // in the order given
  long interruptPolls = 0;         // times the call asked whether Ctrl-C was pressed

  const mxArray* result(int slot) const { return results.at(static_cast<std::size_t>(slot)).get(); }
};

// Calls the gateway with borrowed inputs. Results stay owned by the Outcome;
// on failure every array the call created is released, as MATLAB does.
Outcome call(MexGateway gateway, int nlhs, const std::vector<const mxArray*>& inputs);

// Makes the next call see Ctrl-C from its k-th poll on (k >= 1); k <= 0: never.
// The setting holds for one call.
void interruptAfter(long k);

// Number of arrays created through the stand-in and not yet destroyed.
long liveArrays();

// True while the stand-in records an error, warning or printed text of a call.
bool reportingMessage();

// Input builders. Data are column-major; the buffer is exactly as long as the
// array, so a read one element past it is caught by AddressSanitizer.
Array doubles(std::size_t m, std::size_t n, const std::vector<double>& colMajor = {});
Array row(const std::vector<double>& v);
Array column(const std::vector<double>& v);
Array scalar(double v);
Array numeric(mxClassID cls, std::size_t m, std::size_t n, const std::vector<double>& colMajor = {});
Array logicals(std::size_t m, std::size_t n, const std::vector<bool>& colMajor = {});
Array complexDoubles(std::size_t m, std::size_t n);
Array sparseDoubles(std::size_t m, std::size_t n, std::size_t nzmax);
Array cells(std::size_t m, std::size_t n);
Array text(const char* s);
Array ndDoubles(const std::vector<std::size_t>& dims);
// Any class, complexity and storage with zeroed data, for what the builders
// above do not make: struct, function handle, complex single, sparse logical.
// `stored` elements are allocated (the nonzeros of a sparse array).
Array ofClass(mxClassID cls, const std::vector<std::size_t>& dims, bool complex, bool sparse, std::size_t stored);

// Reading results back.
std::vector<double> values(const mxArray* a);
std::size_t rows(const mxArray* a);
std::size_t cols(const mxArray* a);

}  // namespace standin

#endif
