// The call contract in host-neutral form. A host describes each input of a
// call as an ArrayView and gathers them, with the model's quantities it reads
// itself, into the plug-in's Request; the plug-in's check reads the request
// and either fills in the plain arrays and numbers its driver needs or returns
// a Refusal: the reason (the last part of the identifier "plugin:reason") and
// the message. Each message is written once, in the contract, from the words a
// host supplies through its Vocabulary: how it names an argument, writes a
// shape, counts positions and phrases advice.
#ifndef RINGTOOLS_COMMON_CONTRACT_HPP
#define RINGTOOLS_COMMON_CONTRACT_HPP

#include <algorithm>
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

// The classes an input can have; every host maps its arrays onto them.
enum class Kind {
  Double,
  Single,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Logical,
  Char,
  Cell,
  Struct,
  Function,
  Other,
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
  // The host's own shape where it keeps one apart from rows and cols (a
  // NumPy shape of any rank); null when rows and cols are the shape.
  const std::size_t* extents = nullptr;
  std::size_t rank = 0;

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

// The words a host speaks to its users in, for the contract's messages.
class Vocabulary {
 public:
  virtual ~Vocabulary() = default;
  // How a message names the argument `name` at 0-based position `slot` of the
  // call: "Y (argument 1)", or just "Y".
  virtual std::string argument(const char* name, int slot) const = 0;
  // An input's shape: "5-by-2", "(5, 2)".
  virtual std::string shape(const ArrayView& a) const = 0;
  // A shape of two sizes written as given (numbers or symbols): "2-by-5",
  // "ns-by-m"; "(2, 5)", "(ns, m)".
  virtual std::string shape(const std::string& rows, const std::string& cols) const = 0;
  // The position of the first element, period, agent or state: 1 or 0.
  virtual int firstPosition() const = 0;
  // A number as the user would type it: "Inf", "inf".
  virtual std::string number(double v) const = 0;
  // How to pass the argument `name` as one column: "Y(:)", "Y.reshape(-1, 1)".
  virtual std::string asColumn(const char* name) const = 0;
  // How to swap the rows and columns of `name`: "Cnext.'", "Cnext.T".
  virtual std::string transposed(const char* name) const = 0;
  // What a numeric input must be: "a real, full double array".
  virtual const char* doublesExpected() const = 0;
  // What a flag input must be: "a real, full logical or numeric array".
  virtual const char* flagsExpected() const = 0;
  // How a count of `name` is named: "rows of Y", "Y.shape[0]"; "columns of
  // Y"; "elements of x", "x.size".
  virtual std::string rowsOf(const char* name) const = 0;
  virtual std::string columnsOf(const char* name) const = 0;
  virtual std::string elementsOf(const char* name) const = 0;
  // Whether a scalar argument must have exactly one element; otherwise it
  // needs at least one and its first is read.
  virtual bool scalarsExact() const = 0;
};

// The longest prefix of text[0..bytes) that does not end inside a UTF-8
// character: `bytes` moved back to the start of a character cut short.
inline std::size_t utf8Boundary(const char* text, std::size_t bytes) {
  std::size_t start = bytes;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return bytes;  // no lead byte: not UTF-8, left as it is
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return bytes - (start - 1) >= length ? bytes : start - 1;
}

// A refusal with a printf-style message.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline Refusal
refuse(Reason reason, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  const int wanted = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::size_t kept = wanted < 0 ? 0 : std::min(static_cast<std::size_t>(wanted), sizeof text - 1);
  // A message cut at the buffer's end loses the rest of a UTF-8 character too.
  if (wanted >= 0 && static_cast<std::size_t>(wanted) >= sizeof text) kept = utf8Boundary(text, kept);
  return Refusal{reason, std::string(text, kept)};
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
  const bool vowel =
      (first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u') && what.compare(0, 4, "uint") != 0;
  return (vowel ? "an " : "a ") + what;
}

// "3-by-2", or "4-dimensional" beyond two dimensions: a shape in rows and columns.
inline std::string byShape(const ArrayView& a) {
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
inline Refusal requireDoubles(const ArrayView& a, const char* name, int slot, const Vocabulary& words) {
  if (a.isRealDouble()) return {};
  return refuse(Reason::Class, "%s must be %s; got %s array.", words.argument(name, slot).c_str(),
                words.doublesExpected(), describe(a).c_str());
}

// Refusal unless `a` is a real double scalar: exactly one element, or, where
// the host reads the first of several, at least one.
inline Refusal requireScalar(const ArrayView& a, const char* name, int slot, const Vocabulary& words) {
  if (Refusal r = requireDoubles(a, name, slot, words)) return r;
  if (words.scalarsExact() && a.count != 1)
    return refuse(Reason::Size, "%s must be a single number; got %s of shape %s.", words.argument(name, slot).c_str(),
                  a.count == 0 ? "an empty array" : "an array", words.shape(a).c_str());
  if (a.count == 0)
    return refuse(Reason::Size, "%s must have at least one element; got an empty array.",
                  words.argument(name, slot).c_str());
  return {};
}

// Refusal when a count handed to the kernels exceeds kMaxCount; `what` names
// the count ("The number of periods"), `of` the dimension it is ("rows of Y").
inline Refusal requireCount(std::size_t n, const char* what, const std::string& of) {
  if (n <= kMaxCount) return {};
  return refuse(Reason::Size, "%s (%s) is %zu; at most %zu is supported.", what, of.c_str(), n, kMaxCount);
}

}  // namespace contract

#endif
