// Stand-in MEX host: our own small implementation of the MEX calls the
// gateways use. Arrays keep their class, dimensions and data; errors end the
// call by throwing, which `standin::call` catches as MATLAB would report them.
#include "standin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

struct StandinArray {
  mxClassID cls = mxDOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
  std::vector<mwSize> dims{0, 0};
  void* data = nullptr;  // exactly `bytes` long, malloc'd so sanitizers see its end
  void* imag = nullptr;
  std::size_t bytes = 0;
  std::vector<mxArray*> cells;
};

namespace {

long g_live = 0;
bool g_inCall = false;
std::thread::id g_callThread;
bool g_offThread = false;
std::string g_printed;
std::vector<mxArray*> g_createdInCall;
std::vector<standin::Warning> g_warnings;
long g_polls = 0;
long g_interruptAt = 0;  // 0: no interrupt in this call

void noteHostCall() {
  if (g_inCall && std::this_thread::get_id() != g_callThread) g_offThread = true;
}

std::size_t elementSize(mxClassID cls) {
  switch (cls) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS:
      return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
      return 1;
    case mxCELL_CLASS:
      return sizeof(mxArray*);
    default:
      return 1;
  }
}

std::size_t product(const std::vector<mwSize>& d, std::size_t from) {
  std::size_t p = 1;
  for (std::size_t i = from; i < d.size(); ++i) p *= d[i];
  return p;
}

mxArray* make(mxClassID cls, std::vector<mwSize> dims, bool complex, std::size_t elements) {
  noteHostCall();
  auto* a = new StandinArray;
  a->cls = cls;
  a->complex = complex;
  a->dims = std::move(dims);
  a->bytes = elements * elementSize(cls);
  // malloc(0) still gives a distinct block, and any read from it is reported.
  a->data = std::calloc(a->bytes == 0 ? 0 : a->bytes, 1);
  if (a->data == nullptr) a->data = std::malloc(0);
  if (complex) a->imag = std::calloc(a->bytes == 0 ? 1 : a->bytes, 1);
  if (g_inCall) {
    try {
      g_createdInCall.push_back(a);
    } catch (...) {  // out of memory: as if the host had refused to create the array
      std::free(a->data);
      std::free(a->imag);
      delete a;
      throw;
    }
  }
  ++g_live;
  return a;
}

// Host messages are given even when memory is short (MATLAB's never fail):
// while one is being recorded, standin::reportingMessage() is true, so a
// test that makes allocations fail can leave these alone.
int g_reporting = 0;
struct Reporting {
  Reporting() { ++g_reporting; }
  ~Reporting() { --g_reporting; }
};

}  // namespace

extern "C" {

double* mxGetPr(const mxArray* a) {
  noteHostCall();
  // Like the separate-complex MEX API: the data pointer whatever the class.
  return static_cast<double*>(a->data);
}
void* mxGetData(const mxArray* a) {
  noteHostCall();
  return a->data;
}
mxLogical* mxGetLogicals(const mxArray* a) {
  noteHostCall();
  return a->cls == mxLOGICAL_CLASS ? static_cast<mxLogical*>(a->data) : nullptr;
}
std::size_t mxGetM(const mxArray* a) {
  noteHostCall();
  return a->dims[0];
}
std::size_t mxGetN(const mxArray* a) {
  noteHostCall();
  return product(a->dims, 1);
}
std::size_t mxGetNumberOfElements(const mxArray* a) {
  noteHostCall();
  return product(a->dims, 0);
}
mwSize mxGetNumberOfDimensions(const mxArray* a) { return a->dims.size(); }
const mwSize* mxGetDimensions(const mxArray* a) { return a->dims.data(); }
mxClassID mxGetClassID(const mxArray* a) {
  noteHostCall();
  return a->cls;
}
const char* mxGetClassName(const mxArray* a) {
  noteHostCall();
  switch (a->cls) {
    case mxCELL_CLASS:
      return "cell";
    case mxSTRUCT_CLASS:
      return "struct";
    case mxLOGICAL_CLASS:
      return "logical";
    case mxCHAR_CLASS:
      return "char";
    case mxDOUBLE_CLASS:
      return "double";
    case mxSINGLE_CLASS:
      return "single";
    case mxINT8_CLASS:
      return "int8";
    case mxUINT8_CLASS:
      return "uint8";
    case mxINT16_CLASS:
      return "int16";
    case mxUINT16_CLASS:
      return "uint16";
    case mxINT32_CLASS:
      return "int32";
    case mxUINT32_CLASS:
      return "uint32";
    case mxINT64_CLASS:
      return "int64";
    case mxUINT64_CLASS:
      return "uint64";
    case mxFUNCTION_CLASS:
      return "function_handle";
    default:
      return "unknown";
  }
}
bool mxIsDouble(const mxArray* a) { return mxGetClassID(a) == mxDOUBLE_CLASS; }
bool mxIsSingle(const mxArray* a) { return mxGetClassID(a) == mxSINGLE_CLASS; }
bool mxIsLogical(const mxArray* a) { return mxGetClassID(a) == mxLOGICAL_CLASS; }
bool mxIsChar(const mxArray* a) { return mxGetClassID(a) == mxCHAR_CLASS; }
bool mxIsCell(const mxArray* a) { return mxGetClassID(a) == mxCELL_CLASS; }
bool mxIsNumeric(const mxArray* a) {
  mxClassID c = mxGetClassID(a);
  return c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS;
}
bool mxIsComplex(const mxArray* a) {
  noteHostCall();
  return a->complex;
}
bool mxIsSparse(const mxArray* a) {
  noteHostCall();
  return a->sparse;
}
bool mxIsEmpty(const mxArray* a) { return mxGetNumberOfElements(a) == 0; }

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
  return make(mxDOUBLE_CLASS, {m, n}, c == mxCOMPLEX, m * n);
}
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c) {
  return make(cls, {m, n}, c == mxCOMPLEX, m * n);
}
mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c) {
  mxArray* a = make(cls, {m, n}, c == mxCOMPLEX, m * n);
  std::memset(a->data, 0xA5, a->bytes);
  if (a->imag != nullptr) std::memset(a->imag, 0xA5, a->bytes);
  return a;
}
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID cls, mxComplexity c) {
  std::vector<mwSize> d(dims, dims + ndim);
  while (d.size() < 2) d.push_back(1);
  return make(cls, d, c == mxCOMPLEX, product(d, 0));
}
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) { return make(mxLOGICAL_CLASS, {m, n}, false, m * n); }
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c) {
  // Only the nonzero values are stored: a reader that takes m*n doubles overruns.
  mxArray* a = make(mxDOUBLE_CLASS, {m, n}, c == mxCOMPLEX, nzmax);
  a->sparse = true;
  return a;
}
mxArray* mxCreateCellMatrix(mwSize m, mwSize n) {
  mxArray* a = make(mxCELL_CLASS, {m, n}, false, m * n);
  a->cells.assign(m * n, nullptr);
  return a;
}
mxArray* mxCreateString(const char* s) {
  std::size_t len = std::strlen(s);
  mxArray* a = make(mxCHAR_CLASS, {len == 0 ? 0u : 1u, len}, false, len);
  auto* chars = static_cast<mxChar*>(a->data);
  for (std::size_t i = 0; i < len; ++i) chars[i] = static_cast<mxChar>(s[i]);
  return a;
}
void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  noteHostCall();
  for (mxArray* c : a->cells) mxDestroyArray(c);
  std::free(a->data);
  std::free(a->imag);
  delete a;
  --g_live;
  auto it = std::find(g_createdInCall.begin(), g_createdInCall.end(), a);
  if (it != g_createdInCall.end()) g_createdInCall.erase(it);
}

void mexErrMsgTxt(const char* message) {
  noteHostCall();
  throw standin::MexError{"", message};
}
void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
  noteHostCall();
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  standin::MexError error;
  {
    Reporting r;
    error = standin::MexError{id, buf};
  }
  throw std::move(error);
}
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...) {
  noteHostCall();
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  Reporting r;
  g_warnings.push_back({id, buf});
}
bool standinInterruptPending(void) {
  noteHostCall();
  ++g_polls;
  return g_interruptAt > 0 && g_polls >= g_interruptAt;
}
int mexPrintf(const char* format, ...) {
  noteHostCall();
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  Reporting r;
  g_printed += buf;
  return n;
}

}  // extern "C"

namespace standin {

namespace {
// MATLAB's conversion to an integer class: round, saturate, NaN to 0.
template <typename T>
T saturate(double v) {
  if (std::isnan(v)) return 0;
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = static_cast<double>(std::numeric_limits<T>::max());
  if (v <= lo) return std::numeric_limits<T>::min();
  if (v >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(std::round(v));
}
}  // namespace

Outcome call(MexGateway gateway, int nlhs, const std::vector<const mxArray*>& inputs) {
  Outcome out;
  const std::size_t slots = static_cast<std::size_t>(std::max(nlhs, 1));
  // Exactly as many slots as MATLAB guarantees, so a store past them is caught.
  std::unique_ptr<mxArray*[]> plhs(new mxArray*[slots]());
  std::unique_ptr<const mxArray*[]> prhs(new const mxArray*[inputs.size() + 1]());
  std::copy(inputs.begin(), inputs.end(), prhs.get());

  g_inCall = true;
  g_callThread = std::this_thread::get_id();
  g_offThread = false;
  g_printed.clear();
  g_createdInCall.clear();
  g_warnings.clear();
  g_polls = 0;
  try {
    gateway(nlhs, plhs.get(), static_cast<int>(inputs.size()), prhs.get());
  } catch (const MexError& e) {
    out.failed = true;
    out.id = e.id;
    out.message = e.message;
  }
  g_inCall = false;
  g_interruptAt = 0;
  out.warnings.swap(g_warnings);
  out.interruptPolls = g_polls;
  out.printed = g_printed;
  out.offThreadHostCall = g_offThread;
  if (out.failed) {
    out.arraysAliveAtError = static_cast<long>(g_createdInCall.size());
    std::vector<mxArray*> created;
    created.swap(g_createdInCall);
    for (mxArray* a : created) mxDestroyArray(a);
    out.results.resize(slots);
  } else {
    for (std::size_t i = 0; i < slots; ++i) out.results.emplace_back(plhs[i]);
  }
  g_createdInCall.clear();
  return out;
}

long liveArrays() { return g_live; }

bool reportingMessage() { return g_reporting > 0; }

void interruptAfter(long k) { g_interruptAt = k > 0 ? k : 0; }

Array doubles(std::size_t m, std::size_t n, const std::vector<double>& colMajor) {
  Array a(mxCreateDoubleMatrix(m, n, mxREAL));
  std::copy_n(colMajor.begin(), std::min(colMajor.size(), m * n), mxGetPr(a.get()));
  return a;
}
Array row(const std::vector<double>& v) { return doubles(1, v.size(), v); }
Array column(const std::vector<double>& v) { return doubles(v.size(), 1, v); }
Array scalar(double v) { return doubles(1, 1, {v}); }

Array numeric(mxClassID cls, std::size_t m, std::size_t n, const std::vector<double>& colMajor) {
  Array a(mxCreateNumericMatrix(m, n, cls, mxREAL));
  void* d = mxGetData(a.get());
  for (std::size_t i = 0; i < std::min(colMajor.size(), m * n); ++i) {
    const double v = colMajor[i];
    switch (cls) {
      case mxDOUBLE_CLASS:
        static_cast<double*>(d)[i] = v;
        break;
      case mxSINGLE_CLASS:
        static_cast<float*>(d)[i] = static_cast<float>(v);
        break;
      case mxINT8_CLASS:
        static_cast<std::int8_t*>(d)[i] = saturate<std::int8_t>(v);
        break;
      case mxUINT8_CLASS:
        static_cast<std::uint8_t*>(d)[i] = saturate<std::uint8_t>(v);
        break;
      case mxINT16_CLASS:
        static_cast<std::int16_t*>(d)[i] = saturate<std::int16_t>(v);
        break;
      case mxUINT16_CLASS:
        static_cast<std::uint16_t*>(d)[i] = saturate<std::uint16_t>(v);
        break;
      case mxINT32_CLASS:
        static_cast<std::int32_t*>(d)[i] = saturate<std::int32_t>(v);
        break;
      case mxUINT32_CLASS:
        static_cast<std::uint32_t*>(d)[i] = saturate<std::uint32_t>(v);
        break;
      case mxINT64_CLASS:
        static_cast<std::int64_t*>(d)[i] = saturate<std::int64_t>(v);
        break;
      case mxUINT64_CLASS:
        static_cast<std::uint64_t*>(d)[i] = saturate<std::uint64_t>(v);
        break;
      default:
        break;
    }
  }
  return a;
}
Array logicals(std::size_t m, std::size_t n, const std::vector<bool>& colMajor) {
  Array a(mxCreateLogicalMatrix(m, n));
  mxLogical* d = mxGetLogicals(a.get());
  for (std::size_t i = 0; i < std::min(colMajor.size(), m * n); ++i) d[i] = colMajor[i];
  return a;
}
Array complexDoubles(std::size_t m, std::size_t n) { return Array(mxCreateDoubleMatrix(m, n, mxCOMPLEX)); }
Array sparseDoubles(std::size_t m, std::size_t n, std::size_t nzmax) {
  return Array(mxCreateSparse(m, n, nzmax, mxREAL));
}
Array cells(std::size_t m, std::size_t n) { return Array(mxCreateCellMatrix(m, n)); }
Array text(const char* s) { return Array(mxCreateString(s)); }
Array ndDoubles(const std::vector<std::size_t>& dims) {
  return Array(mxCreateNumericArray(dims.size(), dims.data(), mxDOUBLE_CLASS, mxREAL));
}

Array ofClass(mxClassID cls, const std::vector<std::size_t>& dims, bool complex, bool sparse, std::size_t stored) {
  std::vector<mwSize> d(dims.begin(), dims.end());
  while (d.size() < 2) d.push_back(1);
  mxArray* a = make(cls, d, complex, stored);
  a->sparse = sparse;
  return Array(a);
}

std::vector<double> values(const mxArray* a) {
  const double* d = mxGetPr(a);
  return std::vector<double>(d, d + mxGetNumberOfElements(a));
}
std::size_t rows(const mxArray* a) { return mxGetM(a); }
std::size_t cols(const mxArray* a) { return mxGetN(a); }

}  // namespace standin
