// The call contract in host-neutral form. A host (the MEX gateway, the Python
// module) describes each input as an ArrayView; a plug-in's check reads the
// views and either fills in the plain arrays and numbers its driver needs or
// returns a Refusal: the reason (the last part of the identifier
// "plugin:reason") and the message. Each host raises a refusal its own way, so
// the texts are written once and every host shows the same words.
#ifndef RINGTOOLS_COMMON_CONTRACT_HPP
#define RINGTOOLS_COMMON_CONTRACT_HPP

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace contract {

// Why a call ended without results.
enum class Reason {
  None,         // not refused
  InputCount,   // "nrhs": wrong number of inputs
  ResultCount,  // "nlhs": wrong number of results
  Class,        // "class": not the class, complexity or storage expected
  Size,         // "size": a count, shape or dimension that does not fit
  Value,        // "value": a value outside what the model allows
  Interrupted,  // "interrupted": the user asked the call to stop (Ctrl-C)
  OutOfMemory,  // "outOfMemory": scratch or results could not be allocated
};

inline const char* reasonName(Reason r) {
  switch (r) {
    case Reason::None:
      return "none";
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
    case Reason::Interrupted:
      return "interrupted";
    case Reason::OutOfMemory:
      return "outOfMemory";
  }
  return "error";
}

// The classes an input can have in MATLAB and Octave (Python arrays map onto them).
enum class Kind {
  Double, Single, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64,
  Logical, Char, Cell, Struct, Function, Other,
};

// One input as the host sees it. `count` is the number of elements over all
// dimensions; `data` points at count elements of `kind` (null when count is 0).
struct ArrayView {
  Kind kind = Kind::Other;
  const char* className = "unknown";  // as the host names the class
  bool complex = false;
  bool sparse = false;
  std::size_t dims = 2;  // number of dimensions, at least 2
  // rows: the first dimension; cols: the product of all the others, as
  // mxGetN counts them; count: rows * cols, the number of elements.
  std::size_t rows = 0, cols = 0, count = 0;
  const void* data = nullptr;

  bool isRealDouble() const { return kind == Kind::Double && !complex && !sparse; }
  bool isMatrix() const { return dims == 2; }
  // A vector either way round (or a scalar, or empty): at most one dimension above 1.
  bool isVector() const { return dims == 2 && (rows <= 1 || cols <= 1); }
  const double* doubles() const { return static_cast<const double*>(data); }
};

// A refusal, or none (reason None, no message).
struct Refusal {
  Reason reason = Reason::None;
  std::string message;
  explicit operator bool() const { return reason != Reason::None; }
};

// A refusal with a printf-style message.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline Refusal refuse(Reason reason, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return Refusal{reason, text};
}

// The refusal of a call that the user interrupted.
inline Refusal interrupted() { return Refusal{Reason::Interrupted, "Interrupted (Ctrl-C); no result was assigned."}; }
inline Refusal outOfMemory() {
  return Refusal{Reason::OutOfMemory, "Out of memory: the call could not allocate its results or scratch."};
}

// "a double", "an int8", "a complex double", "a sparse logical": how an input is described.
inline std::string describe(const ArrayView& a) {
  std::string what = a.sparse ? "sparse " : (a.complex ? "complex " : "");
  what += a.className;
  // By sound: "an int8", "an unknown", but "a uint8" (you-int).
  const char first = what.empty() ? 'x' : what[0];
  const bool vowel = (first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u') &&
                     what.compare(0, 4, "uint") != 0;
  return (vowel ? "an " : "a ") + what;
}

// "3-by-2", "1-by-0-by-4": the size as MATLAB writes it (only 2-D is spelled out fully).
inline std::string shape(const ArrayView& a) {
  char text[64];
  if (a.dims == 2)
    std::snprintf(text, sizeof text, "%zu-by-%zu", a.rows, a.cols);
  else
    std::snprintf(text, sizeof text, "%zu-dimensional", a.dims);
  return text;
}

// A number as the user would type it: NaN, Inf, -Inf, or the shortest digits that give it back.
inline std::string shown(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

// "1 element", "3 elements".
inline std::string elements(std::size_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); }

// The largest count the int-counted kernels take: rows, columns, agents, grid points.
constexpr std::size_t kMaxCount = static_cast<std::size_t>(INT_MAX) - 1;

// Refusal unless `a` is a real, full double array; `name` is the argument's name, `slot` its 0-based position.
inline Refusal requireDoubles(const ArrayView& a, const char* name, int slot) {
  if (a.isRealDouble()) return {};
  return refuse(Reason::Class, "%s (argument %d) must be a real, full double array; got %s array.", name, slot + 1,
                describe(a).c_str());
}

// Refusal unless `a` is a real double with at least one element (its first is the value).
inline Refusal requireScalar(const ArrayView& a, const char* name, int slot) {
  if (Refusal r = requireDoubles(a, name, slot)) return r;
  if (a.count == 0)
    return refuse(Reason::Size, "%s (argument %d) must have at least one element; got an empty array.", name,
                  slot + 1);
  return {};
}

// Refusal when a count handed to the kernels exceeds kMaxCount; `what` names it with its argument.
inline Refusal requireCount(std::size_t n, const char* what) {
  if (n <= kMaxCount) return {};
  return refuse(Reason::Size, "%s is %zu; at most %zu is supported.", what, n, kMaxCount);
}

}  // namespace contract

#endif
