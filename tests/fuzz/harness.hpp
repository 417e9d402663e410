// What the two libFuzzer targets share: reading the fuzzer's bytes as sizes,
// values and choices; building inputs of every class and storage; the checks
// every call must pass (a known identifier on every refusal, nothing created
// before a refusal, nothing leaked, no host call off the calling thread); and
// the comparison of two outcomes to the bit.
#ifndef RINGTOOLS_TESTS_FUZZ_HARNESS_HPP
#define RINGTOOLS_TESTS_FUZZ_HARNESS_HPP

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gateways.hpp"
#include "same_bits.hpp"
#include "standin.hpp"

// Each gateway once more as the threaded build compiles it (tests/fuzz/CMakeLists.txt).
extern "C" {
void mexFunction_ringpath_fuzzthreads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_ringsmooth_fuzzthreads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_focbisect_fuzzthreads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexFunction_gridbracket_fuzzthreads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}

namespace fuzz {

enum Plugin { RINGPATH, RINGSMOOTH, FOCBISECT, GRIDBRACKET, PLUGINS };

struct Entry {
  const char* name;
  standin::MexGateway serial;
  standin::MexGateway threaded;
};

inline const Entry& entry(int p) {
  static const Entry entries[PLUGINS] = {
      {"ringpath", mexFunction_ringpath, mexFunction_ringpath_fuzzthreads},
      {"ringsmooth", mexFunction_ringsmooth, mexFunction_ringsmooth_fuzzthreads},
      {"focbisect", mexFunction_focbisect, mexFunction_focbisect_fuzzthreads},
      {"gridbracket", mexFunction_gridbracket, mexFunction_gridbracket_fuzzthreads},
  };
  return entries[p];
}

// Prints what went wrong and ends the run, so that libFuzzer keeps the input.
[[noreturn]] inline void failure(const char* plugin, const std::string& what) {
  std::fprintf(stderr, "\n*** %s: %s\n", plugin, what.c_str());
  std::abort();
}

class Bytes {
 public:
  Bytes(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  std::uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : byte() % n; }
  bool chance(int outOf256) { return byte() < outOf256; }
  template <class T, std::size_t N>
  T from(const T (&table)[N]) {
    return table[pick(N)];
  }
  double raw() {
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = (bits << 8) | byte();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t i_ = 0;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Any double: the model's usual range, the edges of the floating-point
// formats and of the integer classes, NaN and both infinities, or raw bits.
inline double anyValue(Bytes& b) {
  static const double palette[] = {0,
                                   -0.0,
                                   1,
                                   2,
                                   3,
                                   4,
                                   5,
                                   1.05,
                                   0.9,
                                   0.95,
                                   0.5,
                                   0.01,
                                   -1,
                                   -3,
                                   kNaN,
                                   kInf,
                                   -kInf,
                                   1e308,
                                   -1e308,
                                   5e-324,
                                   1e-300,
                                   1e12,
                                   -1e12,
                                   3.5e38,
                                   1e-45,
                                   2147483648.0,
                                   2147483647.0,
                                   -2147483648.0,
                                   4294967296.0,
                                   9.3e18,
                                   5.9,
                                   1.0001,
                                   0.9999,
                                   1e-6,
                                   1.5,
                                   12,
                                   700,
                                   1000,
                                   127.5,
                                   -128.5,
                                   255.5,
                                   65535.5};
  const std::uint8_t k = b.byte();
  const std::size_t n = sizeof palette / sizeof palette[0];
  if (k < n) return palette[k];
  if (k < 200) return (k - n) / 16.0;  // small positive values
  if (k < 250) return -static_cast<double>(k - 200) / 8.0;
  return b.raw();
}

// `count` values for one array. Short arrays take a value per element; long
// ones repeat a short pattern, now and then with a few elements replaced, so
// a few bytes describe a ring of a thousand periods.
template <class Gen>
std::vector<double> fill(Bytes& b, std::size_t count, Gen gen) {
  std::vector<double> v(count);
  if (count <= 24) {
    for (double& x : v) x = gen();
    return v;
  }
  const std::size_t period = 1 + b.pick(12);
  std::vector<double> pattern(period);
  for (double& x : pattern) x = gen();
  for (std::size_t i = 0; i < count; ++i) v[i] = pattern[i % period];
  const std::size_t spikes = b.pick(4);
  for (std::size_t s = 0; s < spikes; ++s) {
    const std::size_t at = (static_cast<std::size_t>(b.byte()) << 8 | b.byte()) % count;
    v[at] = gen();
  }
  return v;
}

// An increasing ramp start, start+step, ...; now and then with ties, a step
// down, or a NaN, so that the searches must notice an unordered array.
inline std::vector<double> ramp(Bytes& b, std::size_t count) {
  static const double starts[] = {0, -1, 0.5, -1e300, 1e-300};
  static const double steps[] = {0.5, 1, 0.01, 1e-3, 3, 1e-310, 1e300};
  const double start = b.from(starts), step = b.from(steps);
  std::vector<double> v(count);
  for (std::size_t i = 0; i < count; ++i) v[i] = start + step * static_cast<double>(i);
  if (count > 1 && b.chance(48)) {
    const std::size_t at = b.pick(count - 1);
    switch (b.pick(4)) {
      case 0:
        v[at + 1] = v[at];  // a tie
        break;
      case 1:
        std::swap(v[at], v[at + 1]);  // one step down
        break;
      case 2:
        v[at] = kNaN;
        break;
      default:
        v[at] = anyValue(b);
        break;
    }
  }
  return v;
}

// MATLAB's and Octave's classes, storages and complexities, as the stand-in makes them.
enum Kind {
  K_DOUBLE,
  K_SINGLE,
  K_INT8,
  K_UINT8,
  K_INT16,
  K_UINT16,
  K_INT32,
  K_UINT32,
  K_INT64,
  K_UINT64,
  K_LOGICAL,
  K_CHAR,
  K_CELL,
  K_STRUCT,
  K_FUNCTION,
  K_COMPLEX_DOUBLE,
  K_COMPLEX_SINGLE,
  K_SPARSE_DOUBLE,
  K_SPARSE_LOGICAL,
  K_ND_DOUBLE,
  K_KINDS
};

inline mxClassID numericClass(int kind) {
  static const mxClassID classes[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,   mxUINT8_CLASS, mxINT16_CLASS,
                                      mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS};
  return classes[kind];
}

// An m-by-n array of the given kind holding `values` (converted to the class
// as MATLAB converts: rounded and saturated for the integers).
inline standin::Array build(int kind, std::size_t m, std::size_t n, const std::vector<double>& values,
                            std::size_t extraDim = 1) {
  switch (kind) {
    case K_DOUBLE:
      return standin::doubles(m, n, values);
    case K_LOGICAL: {
      std::vector<bool> flags(values.size());
      for (std::size_t i = 0; i < values.size(); ++i) flags[i] = values[i] != 0 && !std::isnan(values[i]);
      return standin::logicals(m, n, flags);
    }
    case K_CHAR:
      return standin::text(n == 0 ? "" : (n == 1 ? "a" : "abc"));
    case K_CELL:
      return standin::cells(m, n);
    case K_STRUCT:
      return standin::ofClass(mxSTRUCT_CLASS, {m, n}, false, false, m * n);
    case K_FUNCTION:
      return standin::ofClass(mxFUNCTION_CLASS, {1, 1}, false, false, 1);
    case K_COMPLEX_DOUBLE:
      return standin::ofClass(mxDOUBLE_CLASS, {m, n}, true, false, m * n);
    case K_COMPLEX_SINGLE:
      return standin::ofClass(mxSINGLE_CLASS, {m, n}, true, false, m * n);
    case K_SPARSE_DOUBLE:
      return standin::ofClass(mxDOUBLE_CLASS, {m, n}, false, true, values.size() % 3);
    case K_SPARSE_LOGICAL:
      return standin::ofClass(mxLOGICAL_CLASS, {m, n}, false, true, values.size() % 3);
    case K_ND_DOUBLE:
      return standin::ofClass(mxDOUBLE_CLASS, {m, n, extraDim}, false, false, m * n * extraDim);
    default:
      return standin::numeric(numericClass(kind), m, n, values);
  }
}

using testbits::sameBits;

inline std::string describeValue(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// Every call is bounded by the plug-ins' own Ctrl-C: the stand-in reports it
// from this poll on (a poll comes about every millisecond of work, or more
// often), so that no input runs into libFuzzer's timeout, whatever ring the
// fuzzer finds that makes the start search try every start.
constexpr long kWorkCapPolls = 600;
// ringpath polls once a pass or so: on rings of more than 400 periods a poll
// comes every few milliseconds (every 10 or more under AddressSanitizer).
constexpr long kLongRingCapPolls = 100;

// The cap for a call of plug-in p with these inputs.
inline long workCap(int p, const std::vector<const mxArray*>& in) {
  if (p == RINGPATH && !in.empty() && mxGetM(in[0]) > 400) return kLongRingCapPolls;
  return kWorkCapPolls;
}

// The refusal reasons a plug-in may give, as the last part of its identifier.
inline bool knownReason(const std::string& reason) {
  static const char* const reasons[] = {"nrhs", "nlhs", "class", "size", "value", "interrupted", "outOfMemory"};
  for (const char* r : reasons)
    if (reason == r) return true;
  return false;
}

// The checks that hold for every call of a gateway, whatever its inputs.
inline void checkOutcome(const char* plugin, int nlhs, const standin::Outcome& out) {
  const std::string prefix = std::string(plugin) + ":";
  if (out.offThreadHostCall) failure(plugin, "a host function was called from a worker thread");
  if (out.failed) {
    if (out.id.compare(0, prefix.size(), prefix) != 0 || !knownReason(out.id.substr(prefix.size())))
      failure(plugin, "refusal with identifier '" + out.id + "' (" + out.message + ")");
    if (out.message.empty()) failure(plugin, "refusal " + out.id + " without a message");
    if (out.arraysAliveAtError != 0) failure(plugin, "refusal " + out.id + " after creating results");
    if (out.id == prefix + "interrupted" && out.interruptPolls < 1)
      failure(plugin, "refused as interrupted without asking the host");
  } else {
    for (int s = 0; s < nlhs; ++s)
      if (out.result(s) == nullptr) failure(plugin, "requested result " + std::to_string(s + 1) + " left unassigned");
  }
  for (const standin::Warning& w : out.warnings)
    if (w.id.compare(0, prefix.size(), prefix) != 0 || w.id.size() == prefix.size() || w.message.empty())
      failure(plugin, "warning with identifier '" + w.id + "' (" + w.message + ")");
}

// Whether two outcomes are the same: both refused alike, or both with the
// same warnings, printed text, result classes, sizes and bits.
inline std::string difference(const standin::Outcome& a, const standin::Outcome& b) {
  if (a.failed != b.failed || a.id != b.id || a.message != b.message)
    return "one call refused (" + (a.failed ? a.id : b.id) + "), the other not or otherwise";
  if (a.printed != b.printed) return "printed text differs";
  if (a.warnings.size() != b.warnings.size()) return "warning count differs";
  for (std::size_t i = 0; i < a.warnings.size(); ++i)
    if (a.warnings[i].id != b.warnings[i].id || a.warnings[i].message != b.warnings[i].message)
      return "warning " + std::to_string(i + 1) + " differs";
  if (a.failed) return "";
  for (std::size_t s = 0; s < a.results.size(); ++s) {
    const mxArray* x = a.results[s].get();
    const mxArray* y = b.results[s].get();
    if ((x == nullptr) != (y == nullptr)) return "result " + std::to_string(s + 1) + " assigned in one call only";
    if (x == nullptr) continue;
    if (mxGetClassID(x) != mxGetClassID(y) || mxGetNumberOfDimensions(x) != mxGetNumberOfDimensions(y) ||
        mxGetM(x) != mxGetM(y) || mxGetN(x) != mxGetN(y))
      return "result " + std::to_string(s + 1) + " has another class or size";
    if (mxGetClassID(x) != mxDOUBLE_CLASS) continue;
    const std::vector<double> u = standin::values(x), v = standin::values(y);
    for (std::size_t i = 0; i < u.size(); ++i)
      if (!sameBits(u[i], v[i]))
        return "result " + std::to_string(s + 1) + " element " + std::to_string(i + 1) + ": " + describeValue(u[i]) +
               " and " + describeValue(v[i]);
  }
  return "";
}

// A result's values, and whether it is m-by-n.
inline bool hasSize(const mxArray* a, std::size_t m, std::size_t n) {
  return a != nullptr && mxGetClassID(a) == mxDOUBLE_CLASS && !mxIsComplex(a) && mxGetNumberOfDimensions(a) == 2 &&
         mxGetM(a) == m && mxGetN(a) == n;
}

}  // namespace fuzz

#endif
