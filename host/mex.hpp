// The MEX host: what every gateway needs from MATLAB's and Octave's C API,
// and MATLAB's conventions, but nothing of the model. A gateway builds a
// host::Mex from its arguments and hands run() the body of the call; the body
// checks the counts, reads inputs as contract::ArrayView into the plug-in's
// request, which the plug-in checks in MATLAB's words (host::words()),
// creates results, runs its driver and returns either no refusal or one.
// run() turns a refusal (or an allocation failure) into the host's error, with
// identifier "plugin:reason", only after the body's own storage is gone and
// with every result it created destroyed again, so an ended call leaves
// nothing behind and assigns nothing. Warnings are queued by the body and
// given afterwards, on this thread, in order, with a look for Ctrl-C before
// each.
#ifndef RINGTOOLS_HOST_MEX_HPP
#define RINGTOOLS_HOST_MEX_HPP

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include <cstring>
#include <string>

#include "common/contract.hpp"
#include "common/interrupt.hpp"
#include "common/workers.hpp"
#include "mex.h"

#if defined(HAVE_OCTAVE)
#include <quit.h>     // octave_signal_caught: set by Octave's handler when Ctrl-C arrives
#include <version.h>  // OCTAVE_MAJOR_VERSION
#elif defined(RINGTOOLS_MATLAB_INTERRUPT)
extern "C" bool utIsInterruptPending(void);  // MATLAB's libut
#elif defined(RINGTOOLS_STANDIN)
extern "C" bool standinInterruptPending(void);  // the stand-in's test switch
#endif

// Results are made without a zero fill: the host's fill of a 1.6 GB result
// takes a second before the plug-in can look for Ctrl-C, and every plug-in
// writes every element of a result it returns (a call that stops early
// destroys its results). MATLAB has mxCreateUninitNumericMatrix since R2015a,
// Octave since 4.4; an older Octave fills.
#if defined(HAVE_OCTAVE) && defined(OCTAVE_MAJOR_VERSION) && \
    (OCTAVE_MAJOR_VERSION < 4 || (OCTAVE_MAJOR_VERSION == 4 && OCTAVE_MINOR_VERSION < 4))
#define RINGTOOLS_RESULTS_FILLED 1
#else
#define RINGTOOLS_RESULTS_FILLED 0
#endif

namespace host {

// Whether the user has pressed Ctrl-C; asked from the calling thread only.
inline bool interruptPending() {
#if defined(HAVE_OCTAVE)
  return octave_signal_caught != 0;
#elif defined(RINGTOOLS_MATLAB_INTERRUPT)
  return utIsInterruptPending();
#elif defined(RINGTOOLS_STANDIN)
  return standinInterruptPending();
#else
  return false;  // a MATLAB build without libut: calls run to their end
#endif
}

// How MATLAB and Octave users are spoken to: arguments by name and 1-based
// number, shapes as "5-by-2", positions from 1.
class MexWords final : public contract::Vocabulary {
 public:
  std::string argument(const char* name, int slot) const override {
    return std::string(name) + " (argument " + std::to_string(slot + 1) + ")";
  }
  std::string shape(const contract::ArrayView& a) const override { return contract::byShape(a); }
  std::string shape(const std::string& rows, const std::string& cols) const override { return rows + "-by-" + cols; }
  int firstPosition() const override { return 1; }
  std::string number(double v) const override { return contract::shown(v); }
  std::string asColumn(const char* name) const override { return std::string(name) + "(:)"; }
  std::string transposed(const char* name) const override { return std::string(name) + ".'"; }
  const char* doublesExpected() const override { return "a real, full double array"; }
  const char* flagsExpected() const override { return "a real, full logical or numeric array"; }
  std::string rowsOf(const char* name) const override { return std::string("rows of ") + name; }
  std::string columnsOf(const char* name) const override { return std::string("columns of ") + name; }
  std::string elementsOf(const char* name) const override { return std::string("elements of ") + name; }
  bool scalarsExact() const override { return false; }  // the first element of a matrix is its value
};

inline const contract::Vocabulary& words() {
  static const MexWords mex;
  return mex;
}

// The threads of this call, in `threads`: in the threaded build the positive
// integer in RINGTOOLS_NUM_THREADS, read at each call (so a script, or each
// parfor worker, sets it for the calls that follow), no more than the CPUs
// the process may use; unset or empty, one per such CPU. Anything else is
// refused. The default build has no threads and never reads it.
#if RINGTOOLS_THREADS
inline namespace threaded {  // as common/workers.hpp: one name per build
#else
inline namespace sequential {
#endif
inline contract::Refusal threadsOfCall(unsigned* threads) {
  *threads = common::kHostThreads;
#if RINGTOOLS_THREADS
  const char* text = std::getenv("RINGTOOLS_NUM_THREADS");
  if (!text || !*text) return {};
  const char* c = text;
  while (*c == ' ' || *c == '\t') ++c;
  unsigned long long n = 0;
  bool digits = false;
  for (; *c >= '0' && *c <= '9'; ++c, digits = true) n = n > 1000000 ? n : n * 10 + static_cast<unsigned>(*c - '0');
  while (*c == ' ' || *c == '\t') ++c;
  if (!digits || *c || n == 0) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.40s%s", text, std::strlen(text) > 40 ? "..." : "");
    return contract::refuse(contract::Reason::Value,
                            "RINGTOOLS_NUM_THREADS must be a positive integer, the threads one call may use "
                            "(unset: one per CPU this process may use); got \"%s\".",
                            shown);
  }
  *threads = static_cast<unsigned>(std::min<unsigned long long>(n, common::kMaxWorkers));
#endif
  return {};
}
}  // namespace threaded or sequential

// The refusal, if any, of a driver's run that ended with `status`.
inline contract::Refusal refusalOf(common::Status status) {
  switch (status) {
    case common::Status::Done:
      return {};
    case common::Status::Interrupted:
      return contract::interrupted();
  }
  return {};
}

inline contract::Kind kindOf(const mxArray* a) {
  using contract::Kind;
  // Most inputs are doubles, and focbisect's flags logical: asking that is
  // free in Octave, where the class's number is found by comparing class
  // names (some 0.1 microseconds).
  if (mxIsDouble(a)) return Kind::Double;
  if (mxIsLogical(a)) return Kind::Logical;
  switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS:
      return Kind::Double;
    case mxSINGLE_CLASS:
      return Kind::Single;
    case mxINT8_CLASS:
      return Kind::Int8;
    case mxUINT8_CLASS:
      return Kind::UInt8;
    case mxINT16_CLASS:
      return Kind::Int16;
    case mxUINT16_CLASS:
      return Kind::UInt16;
    case mxINT32_CLASS:
      return Kind::Int32;
    case mxUINT32_CLASS:
      return Kind::UInt32;
    case mxINT64_CLASS:
      return Kind::Int64;
    case mxUINT64_CLASS:
      return Kind::UInt64;
    case mxLOGICAL_CLASS:
      return Kind::Logical;
    case mxCHAR_CLASS:
      return Kind::Char;
    case mxCELL_CLASS:
      return Kind::Cell;
    case mxSTRUCT_CLASS:
      return Kind::Struct;
    case mxFUNCTION_CLASS:
      return Kind::Function;
    default:
      return Kind::Other;
  }
}

// The host's name of a class it names the same in MATLAB and Octave, or null.
inline const char* namedClass(contract::Kind kind) {
  using contract::Kind;
  switch (kind) {
    case Kind::Double:
      return "double";
    case Kind::Single:
      return "single";
    case Kind::Int8:
      return "int8";
    case Kind::UInt8:
      return "uint8";
    case Kind::Int16:
      return "int16";
    case Kind::UInt16:
      return "uint16";
    case Kind::Int32:
      return "int32";
    case Kind::UInt32:
      return "uint32";
    case Kind::Int64:
      return "int64";
    case Kind::UInt64:
      return "uint64";
    case Kind::Logical:
      return "logical";
    case Kind::Char:
      return "char";
    case Kind::Cell:
      return "cell";
    default:
      return nullptr;
  }
}

// How much of an input's shape a view holds: its rows, columns and number
// of dimensions (Shaped), or only its element count (Counted: rows, cols and
// dims are 0), for an input a plug-in reads as a run of elements and whose
// messages never show its shape.
enum class Shape { Shaped, Counted };

// An input as the contract sees it. Data are reached only for the classes
// whose elements a plug-in may read (numeric and logical, not sparse).
//
// The data pointer is asked for first, before the class name and the number
// of dimensions: Octave (7.3) keeps a range (0:0.25:2) or a diagonal matrix
// (eye(2)) in a form of its own, and asking for its data converts it into a
// full array; asking for its class name or dimensions before that allocates
// copies that the conversion then leaves behind, a few hundred bytes a call.
inline void view(const mxArray* a, Shape shape, contract::ArrayView& v) {
  v.kind = kindOf(a);
  v.complex = mxIsComplex(a);
  v.sparse = mxIsSparse(a);
  v.count = mxGetNumberOfElements(a);
  const bool readable = !v.sparse && !v.complex && v.count > 0 &&
                        (v.kind == contract::Kind::Double || v.kind == contract::Kind::Logical || mxIsNumeric(a));
  if (readable) v.data = v.kind == contract::Kind::Logical ? static_cast<const void*>(mxGetLogicals(a)) : mxGetData(a);
  // The class name as the host writes it, from the class for the classes it
  // names itself: asking the host is an allocation in Octave, a good part of
  // a small call's cost. Structs, function handles and the rest (objects
  // among them) are named by the host.
  v.className = namedClass(v.kind);
  if (!v.className) v.className = mxGetClassName(a);
  // A scalar is 1-by-1 and a column of M elements M-by-1 in every host, and
  // N is the product of the trailing dimensions (so count / M): the host is
  // asked only for what it alone knows. In Octave the first question about
  // an input's dimensions (their number, or mxGetN) allocates their list for
  // the rest of the call: 0.2 microseconds, more than a focbisect call of one
  // agent spends on its bisection.
  if (shape == Shape::Counted) {
    v.dims = v.rows = v.cols = 0;
  } else if (v.count == 1) {
    v.dims = 2;
    v.rows = v.cols = 1;
  } else {
    v.rows = mxGetM(a);
    v.cols = v.rows != 0 ? v.count / v.rows : mxGetN(a);
    v.dims = v.rows != 0 && v.cols == 1 ? 2 : static_cast<std::size_t>(mxGetNumberOfDimensions(a));
  }
}

// Whether an m-by-n double matrix can exist on this host: its element count
// within the host's index type (mwSize: 64 bits in Octave, size_t in MATLAB)
// and its bytes within size_t. Octave would otherwise report its own failure,
// or wrap the byte count round.
inline bool representable(std::size_t m, std::size_t n) {
  const std::size_t most = std::numeric_limits<mwSize>::max() < std::numeric_limits<std::size_t>::max()
                               ? static_cast<std::size_t>(std::numeric_limits<mwSize>::max())
                               : std::numeric_limits<std::size_t>::max();
  if (m > most || n > most || (m != 0 && n > most / m)) return false;
  return m * n <= std::numeric_limits<std::size_t>::max() / sizeof(double);
}

class Mex {
 public:
  // More inputs than this are never viewed: every plug-in refuses them by count first.
  static constexpr int kMaxInputs = 16;
  static constexpr int kMaxResults = 8;

  // The inputs in the slots of `counted` (bit i for slot i) are viewed as
  // Shape::Counted, the others as Shape::Shaped.
  Mex(const char* plugin, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], unsigned counted = 0)
      : plugin_(plugin), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs) {
    const int viewed = std::min(std::max(nrhs, 0), kMaxInputs);
    for (int i = 0; i < viewed; ++i)
      view(prhs[i], (counted >> i & 1u) != 0 ? Shape::Counted : Shape::Shaped, views_[i]);
  }
  Mex(const Mex&) = delete;
  Mex& operator=(const Mex&) = delete;

  int nlhs() const { return nlhs_; }
  int nrhs() const { return nrhs_; }
  // The views of the inputs, in slot order (the first kMaxInputs of them).
  const contract::ArrayView* inputs() const { return views_; }
  // The view of input `slot` (< kMaxInputs).
  const contract::ArrayView& in(int slot) const { return views_[slot]; }

  // The refusal of a call with other than `inputs` inputs, or (the inputs
  // being right) with fewer than `least` or more than `most` results: each
  // with the gateway's fixed message.
  contract::Refusal counts(int inputs, const char* inputsWrong, int least, int most, const char* resultsWrong) const {
    if (nrhs_ != inputs) return contract::refuse(contract::Reason::InputCount, "%s", inputsWrong);
    if (nlhs_ < least || nlhs_ > most) return contract::refuse(contract::Reason::ResultCount, "%s", resultsWrong);
    return {};
  }

  // Whether result `slot` is to be created: slots 0 .. max(nlhs, 1) - 1.
  bool wants(int slot) const { return slot < std::max(nlhs_, 1) && slot < kMaxResults; }

  // Creates result `slot` as an m-by-n real double matrix and returns its
  // data, or returns nullptr when that result was not asked for. Its
  // elements are not initialised: the plug-in writes every one of them
  // before the call succeeds. A result the host cannot represent ends the
  // call with "plugin:outOfMemory" before anything is allocated. (When the
  // host's own allocation fails, MATLAB and Octave end the call with their
  // own error; they never return null.)
  double* result(int slot, std::size_t m, std::size_t n) {
    if (!wants(slot)) return nullptr;
    if (!representable(m, n)) throw TooLarge{m, n};
#if RINGTOOLS_RESULTS_FILLED
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), mxREAL);
#else
    mxArray* a = mxCreateUninitNumericMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), mxDOUBLE_CLASS, mxREAL);
#endif
    plhs_[slot] = a;
    created_[slot] = true;
    return mxGetPr(a);
  }

  // Queues a warning "plugin:reason" to be given `times` times after the
  // body returns (a gateway keeps `times` small: each is a line for the user).
  void warn(const char* reason, const char* text, std::size_t times = 1) {
    if (times == 0 || warnings_ == kMaxWarnings) return;
    Warning& w = warning_[warnings_++];
    std::snprintf(w.reason, sizeof w.reason, "%s", reason);
    std::snprintf(w.text, sizeof w.text, "%s", text);
    w.times = times;
  }

  // Runs the body of the call: body() returns a contract::Refusal (none for success).
  template <class Body>
  void run(Body body) {
    contract::Reason reason = contract::Reason::None;
    {
      contract::Refusal refusal;
      try {
        refusal = body();
      } catch (const TooLarge& r) {
        refusal = contract::refuse(contract::Reason::OutOfMemory,
                                   "Out of memory: a %zu-by-%zu result is more than this host can index or address; "
                                   "no result was assigned.",
                                   r.m, r.n);
      } catch (const std::bad_alloc&) {
        refusal = contract::outOfMemory();
      } catch (const std::length_error&) {  // scratch larger than a container can hold: no memory either
        refusal = contract::outOfMemory();
      }
      if (refusal) {
        reason = refusal.reason;
        std::snprintf(text_, sizeof text_, "%s", refusal.message.c_str());
      }
    }  // whatever the body allocated is released here
    if (reason != contract::Reason::None) fail(reason);
    // Ctrl-C is heard between warnings too: it ends the call as during the work.
    for (int i = 0; i < warnings_; ++i) {
      for (std::size_t t = 0; t < warning_[i].times; ++t) {
        if (interruptPending()) {
          std::snprintf(text_, sizeof text_, "%s", contract::interrupted().message.c_str());
          fail(contract::Reason::Interrupted);
        }
        std::snprintf(id_, sizeof id_, "%s:%s", plugin_, warning_[i].reason);
        mexWarnMsgIdAndTxt(id_, "%s", warning_[i].text);
      }
    }
  }

 private:
  static constexpr int kMaxWarnings = 16;  // ringpath: row and patience, ten columns, one summary
  struct Warning {
    char reason[32];
    char text[512];
    std::size_t times;
  };

  // A result too large for the host (see representable).
  struct TooLarge {
    std::size_t m, n;
  };

  // Ends the call with "plugin:reason" and the message in text_, every result destroyed first.
  [[noreturn]] void fail(contract::Reason reason) {
    destroyResults();
    std::snprintf(id_, sizeof id_, "%s:%s", plugin_, contract::reasonName(reason));
    mexErrMsgIdAndTxt(id_, "%s", text_);
    std::abort();  // the host does not return from an error; never reached
  }

  void destroyResults() {
    for (int slot = 0; slot < kMaxResults; ++slot) {
      if (!created_[slot]) continue;
      mxDestroyArray(plhs_[slot]);
      plhs_[slot] = nullptr;
      created_[slot] = false;
    }
  }

  const char* plugin_;
  int nlhs_;
  mxArray** plhs_;
  int nrhs_;
  contract::ArrayView views_[kMaxInputs];
  bool created_[kMaxResults] = {};
  Warning warning_[kMaxWarnings];
  int warnings_ = 0;
  char id_[96];  // each written before it is read
  char text_[1024];
};

}  // namespace host

#endif
