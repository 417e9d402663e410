// Gateway conventions shared by every plug-in, header-only so that each MEX
// file carries its own copy and the plug-ins share no code at run time.
//
// A gateway names its slots, checks the input count and then the result count
// (so with both wrong the input message is the one shown), takes each input
// through a checked accessor that ends the call with an error naming the
// argument, and only then creates results and allocates scratch. Every refusal
// goes through mexErrMsgIdAndTxt with the identifier "plugin:reason".
#ifndef RINGTOOLS_HOST_GATEWAY_HPP
#define RINGTOOLS_HOST_GATEWAY_HPP

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mex.h"

namespace host {

// Why a call was refused; the last part of the error identifier.
enum class Reason {
  InputCount,   // "nrhs": wrong number of inputs
  ResultCount,  // "nlhs": wrong number of results
  Class,        // "class": not the class, complexity or storage expected
  Size,         // "size": too few elements, rows or columns
  Value,        // "value": a value outside the range the model allows
};

inline const char* reasonName(Reason r) {
  switch (r) {
    case Reason::InputCount:
      return "nrhs";
    case Reason::ResultCount:
      return "nlhs";
    case Reason::Class:
      return "class";
    case Reason::Size:
      return "size";
    case Reason::Value:
      return "value";
  }
  return "error";
}

// An input seen as a real, full double matrix: `count` doubles at `data`.
struct Matrix {
  const double* data;
  std::size_t rows;
  std::size_t cols;
  std::size_t count;
};

class Gateway {
 public:
  Gateway(const char* plugin, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
      : plugin_(plugin), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

  // Ends the call; never returns.
  [[noreturn]] void fail(Reason reason, const char* format, ...) const
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
  {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::string id = std::string(plugin_) + ":" + reasonName(reason);
    mexErrMsgIdAndTxt(id.c_str(), "%s", text);
    std::abort();  // the host does not return from an error; never reached
  }

  void requireInputs(int expected, const char* message) const {
    if (nrhs_ != expected) fail(Reason::InputCount, "%s", message);
  }
  void requireResults(int expected, const char* message) const {
    if (nlhs_ != expected) fail(Reason::ResultCount, "%s", message);
  }
  void requireResultsAtMost(int most, const char* message) const {
    if (nlhs_ > most) fail(Reason::ResultCount, "%s", message);
  }

  const mxArray* input(int slot) const { return prhs_[slot]; }

  // "a complex double", "a sparse double", "a cell": how an array is described.
  static std::string describe(const mxArray* a) {
    std::string d = mxIsSparse(a) ? "sparse " : (mxIsComplex(a) ? "complex " : "");
    d += mxGetClassName(a);
    const bool vowel = std::string("aeiou").find(d[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + d;
  }

  // The input as a real, full double matrix, or the call ends.
  Matrix doubles(int slot, const char* name) const {
    const mxArray* a = prhs_[slot];
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a))
      fail(Reason::Class, "%s (argument %d) must be a real, full double array; got %s array.", name, slot + 1,
           describe(a).c_str());
    Matrix m{nullptr, mxGetM(a), mxGetN(a), mxGetNumberOfElements(a)};
    m.data = m.count == 0 ? nullptr : mxGetPr(a);
    return m;
  }

  // The first element of a real, full double input that has at least one.
  double scalar(int slot, const char* name) const {
    Matrix m = doubles(slot, name);
    if (m.count == 0)
      fail(Reason::Size, "%s (argument %d) must have at least one element; got an empty array.", name, slot + 1);
    return m.data[0];
  }

  // A size handed to the int-counted kernels, or the call ends.
  int intCount(std::size_t n, const char* what) const {
    if (n > static_cast<std::size_t>(INT_MAX) - 1)
      fail(Reason::Size, "%s is %zu; at most %d is supported.", what, n, INT_MAX - 1);
    return static_cast<int>(n);
  }

  // Whether result `slot` is to be created: slots 0 .. max(nlhs, 1) - 1.
  bool wants(int slot) const { return slot < std::max(nlhs_, 1); }

  // Creates result `slot` as an m-by-n real double matrix and returns its data,
  // or returns nullptr when that result was not asked for.
  double* result(int slot, std::size_t m, std::size_t n) const {
    if (!wants(slot)) return nullptr;
    plhs_[slot] = mxCreateDoubleMatrix(m, n, mxREAL);
    return mxGetPr(plhs_[slot]);
  }

  const char* plugin() const { return plugin_; }
  int nlhs() const { return nlhs_; }
  int nrhs() const { return nrhs_; }

 private:
  const char* plugin_;
  int nlhs_;
  mxArray** plhs_;
  int nrhs_;
  const mxArray** prhs_;
};

}  // namespace host

#endif
