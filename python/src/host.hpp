// The Python host: what every binding needs from NumPy and CPython, and
// Python's conventions, but nothing of the model. A binding reads each
// argument into an Input (the contract::ArrayView the plug-in's check reads,
// with whatever holds its data), builds the plug-in's Request from shapes and
// keywords, has the plug-in check it in Python's words (pyhost::words()),
// raises a refusal as the ringtools exception of its reason, runs the driver
// with the GIL released and a Ctrl-C probe, and gives the call's warnings
// through the warnings module.
//
// Speed: a tiny call is mostly this file. The exception and warning classes
// are looked up once, when the module is imported; a Python float is read
// without NumPy; an array that already is float64 in the order the driver
// reads is used in place; results are made by pybind11's py::array. Only
// pybind11's and NumPy's public interfaces are used.
#ifndef RINGTOOLS_PYTHON_HOST_HPP
#define RINGTOOLS_PYTHON_HOST_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/contract.hpp"
#include "common/interrupt.hpp"
#include "common/workers.hpp"

namespace pyhost {

namespace py = pybind11;

// How Python users are spoken to: arguments by name (positions would mislead
// next to keywords), shapes as NumPy writes them, positions from 0.
class PythonWords final : public contract::Vocabulary {
 public:
  // periodsLast: Y was given with its periods along its last axis (axis=-1)
  // and is checked as its transpose, so its shapes and axes are said the
  // other way round, as the user wrote them.
  explicit PythonWords(bool periodsLast = false) : periodsLast_(periodsLast) {}
  std::string argument(const char* name, int) const override { return name; }
  std::string shape(const contract::ArrayView& a) const override {
    if (a.extents == nullptr) return shape(std::to_string(a.rows), std::to_string(a.cols));
    std::string text = "(";
    for (std::size_t d = 0; d < a.rank; ++d)
      text += (d > 0 ? ", " : "") + std::to_string(a.extents[periodsLast_ ? a.rank - 1 - d : d]);
    return text + (a.rank == 1 ? ",)" : ")");
  }
  std::string shape(const std::string& rows, const std::string& cols) const override {
    return periodsLast_ ? "(" + cols + ", " + rows + ")" : "(" + rows + ", " + cols + ")";
  }
  int firstPosition() const override { return 0; }
  std::string number(double v) const override {
    if (v != v) return "nan";
    if (v == HUGE_VAL) return "inf";
    if (v == -HUGE_VAL) return "-inf";
    return contract::shown(v);
  }
  std::string asColumn(const char* name) const override {
    return std::string(name) + (periodsLast_ ? ".reshape(1, -1)" : ".reshape(-1, 1)");
  }
  std::string transposed(const char* name) const override { return std::string(name) + ".T"; }
  const char* doublesExpected() const override {
    return "an integer or floating-point array that float64 holds exactly";
  }
  const char* flagsExpected() const override { return "a boolean, integer or floating-point array"; }
  std::string rowsOf(const char* name) const override {
    return std::string(name) + (periodsLast_ ? ".shape[1]" : ".shape[0]");
  }
  std::string columnsOf(const char* name) const override {
    return std::string(name) + (periodsLast_ ? ".shape[0]" : ".shape[1]");
  }
  std::string elementsOf(const char* name) const override { return std::string(name) + ".size"; }
  bool scalarsExact() const override { return true; }

 private:
  bool periodsLast_;
};

inline const contract::Vocabulary& words(bool periodsLast = false) {
  static const PythonWords python, transposed(true);
  return periodsLast ? transposed : python;
}

// The ringtools exception and warning classes and warnings.warn, looked up
// once at import and held for the life of the process (never released: a
// module-level py::object would be destroyed after the interpreter).
struct Classes {
  PyObject* refusal[8] = {};  // by contract::Reason
  PyObject* noStart = nullptr;
  PyObject* rowVector = nullptr;
  PyObject* patient = nullptr;
  PyObject* grossRate = nullptr;
  PyObject* ndarray = nullptr;  // numpy.ndarray (a type)
  PyObject* float64 = nullptr;  // numpy.dtype("float64"), numpy.dtype("int64"): the results' dtypes
  PyObject* int64 = nullptr;
  PyObject* asarray = nullptr;     // numpy.asarray
  PyObject* warn = nullptr;        // warnings.warn
  PyObject* stackLevel = nullptr;  // {"stacklevel": 2}: the warning points at the user's call
};

inline Classes& classes() {
  static Classes c;
  return c;
}

inline void registerClasses() {
  Classes& c = classes();
  py::module_ errors = py::module_::import("ringtools._errors");
  const auto keep = [&](const char* name) { return py::object(errors.attr(name)).inc_ref().ptr(); };
  PyObject* error = keep("Error");
  for (PyObject*& slot : c.refusal) slot = error;
  c.refusal[static_cast<int>(contract::Reason::InputCount)] = keep("CountError");
  c.refusal[static_cast<int>(contract::Reason::ResultCount)] = keep("CountError");
  c.refusal[static_cast<int>(contract::Reason::Class)] = keep("ClassError");
  c.refusal[static_cast<int>(contract::Reason::Size)] = keep("SizeError");
  c.refusal[static_cast<int>(contract::Reason::Value)] = keep("InvalidValueError");
  c.refusal[static_cast<int>(contract::Reason::OutOfMemory)] = keep("OutOfMemoryError");
  c.noStart = keep("NoStartWarning");
  c.rowVector = keep("RowVectorWarning");
  c.patient = keep("PatientWarning");
  c.grossRate = keep("GrossRateWarning");
  py::module_ numpy = py::module_::import("numpy");
  c.ndarray = py::object(numpy.attr("ndarray")).inc_ref().ptr();
  c.float64 = py::dtype::of<double>().inc_ref().ptr();
  c.int64 = py::dtype::of<std::int64_t>().inc_ref().ptr();
  c.asarray = py::object(numpy.attr("asarray")).inc_ref().ptr();
  c.warn = py::object(py::module_::import("warnings").attr("warn")).inc_ref().ptr();
  py::dict level;
  level["stacklevel"] = 2;
  c.stackLevel = level.inc_ref().ptr();
}

// The exception of a refusal: ringtools.ClassError, SizeError, ... with
// .identifier "plugin:reason"; `cause` (a reference this takes over), if
// any, is the exception that led to it.
[[noreturn]] inline void raise(const char* plugin, const contract::Refusal& r, PyObject* cause = nullptr) {
  char id[64];
  std::snprintf(id, sizeof id, "%s:%s", plugin, contract::reasonName(r.reason));
  PyObject* cls = classes().refusal[static_cast<int>(r.reason)];
  PyObject* exc = PyObject_CallFunction(cls, "ss", id, r.message.c_str());
  if (exc != nullptr) {
    if (cause != nullptr) PyException_SetCause(exc, cause);  // takes the reference
    PyErr_SetObject(cls, exc);
    Py_DECREF(exc);
  } else {
    Py_XDECREF(cause);
  }
  throw py::error_already_set();
}

[[noreturn]] inline void raiseOutOfMemory(const char* plugin) { raise(plugin, contract::outOfMemory()); }

// Gives warning `category` ("plugin:reason", text) as the user's call's.
inline void warn(PyObject* category, const char* plugin, const char* reason, const std::string& text) {
  char id[64];
  std::snprintf(id, sizeof id, "%s:%s", plugin, reason);
  py::object w = py::reinterpret_steal<py::object>(PyObject_CallFunction(category, "ss", text.c_str(), id));
  if (!w) throw py::error_already_set();
  py::tuple args = py::make_tuple(w);
  PyObject* done = PyObject_Call(classes().warn, args.ptr(), classes().stackLevel);
  if (done == nullptr) throw py::error_already_set();  // a filter turned it into an error
  Py_DECREF(done);
}

// Adds the note that the call ended early to the pending exception (a
// KeyboardInterrupt from the signal handler, or one made here) and raises it.
[[noreturn]] inline void raiseInterrupted() {
  if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  if (value != nullptr && PyObject_HasAttrString(value, "add_note")) {
    PyObject* noted = PyObject_CallMethod(value, "add_note", "s", contract::interrupted().message.c_str());
    if (noted == nullptr) PyErr_Clear();
    Py_XDECREF(noted);
  }
  PyErr_Restore(type, value, trace);
  throw py::error_already_set();
}

// ---------------------------------------------------------------------------
// Reading an argument.

// How an argument's elements are laid out for the core.
enum class Layout {
  // rows = shape[0], cols = shape[1] (1 for fewer dimensions), column-major
  // as MATLAB stores an n-by-p matrix; a 0-d value is one element.
  Columns,
  // 1-by-N: every element in NumPy's own (C) order, whatever the shape.
  Elements,
};

// What an argument holds.
enum class Role {
  Doubles,  // numbers, read as float64; booleans are 0 and 1
  Number,   // one number, read as float64; a boolean is refused by class
  Flags,    // read by value in its own dtype (held): booleans stay logical
};

// NumPy's NPY_ARRAY_ALIGNED flag (numpy/ndarraytypes.h; pybind11 names C and
// F order only).
constexpr int kAligned = 0x0100;

// More dimensions than NumPy itself allows.
constexpr int kMaxRank = 64;
// Elements converted between two looks at Ctrl-C: a few milliseconds at most.
constexpr std::size_t kPollEvery = std::size_t(1) << 20;

// An argument as the plug-in's check sees it, and what holds its data.
struct Input {
  contract::ArrayView view;
  py::object owner;                // the array whose data the view reads, if any
  std::unique_ptr<double[]> copy;  // the converted copy, when the array could not be read in place ...
  double small[16];                // ... or here, when it has at most 16 elements (no allocation)
  double number = 0.0;             // a Python number's value
  unsigned char flag = 0;          // a Python bool's value, for Role::Flags
  std::size_t extents[kMaxRank];   // the NumPy shape (only the first view.rank are set)
  bool inexact = false;            // integers beyond 2^53 in magnitude, which float64 rounds
  // Too large for the plug-in (see read's `most`): not converted, and no
  // data; the plug-in's check refuses it by size.
  bool unread = false;
  Input() { view.extents = extents; }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
};

// The refusal of an argument whose integers float64 cannot hold exactly.
inline contract::Refusal inexactRefusal(const char* name) {
  return contract::refuse(contract::Reason::Value,
                          "%s holds integers that float64 cannot hold exactly (beyond 2^53 in magnitude); convert it "
                          "to float64 first if rounding is acceptable.",
                          name);
}

namespace detail {

inline void oneElement(Input& in, contract::Kind kind, const char* className, const void* data) {
  contract::ArrayView& v = in.view;
  v.kind = kind;
  v.className = className;
  v.dims = 2;
  v.rows = v.cols = v.count = 1;
  v.rank = 0;
  v.data = data;
}

// half precision (IEEE binary16) to double, exactly.
inline double fromHalf(std::uint16_t h) {
  const int sign = h >> 15, exponent = (h >> 10) & 0x1f, fraction = h & 0x3ff;
  double v;
  if (exponent == 0)
    v = std::ldexp(static_cast<double>(fraction), -24);
  else if (exponent == 31)
    v = fraction == 0 ? HUGE_VAL : std::nan("");
  else
    v = std::ldexp(static_cast<double>(fraction | 0x400), exponent - 25);
  return sign ? -v : v;
}

template <class T>
T load(const char* p, bool swapped) {
  T v;
  if (!swapped) {
    std::memcpy(&v, p, sizeof v);
  } else {
    char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = p[sizeof(T) - 1 - i];
    std::memcpy(&v, bytes, sizeof v);
  }
  return v;
}

// Visits every element of an array in C order, or, for `columns`, a 2-D
// array column by column: visit(index, pointer) for index 0, 1, 2, ...
// Asks Python for Ctrl-C every kPollEvery elements (the GIL is held).
template <class Visit>
void forEach(const char* data, int nd, const py::ssize_t* dims, const py::ssize_t* strides, bool columns, Visit visit) {
  py::ssize_t shape[kMaxRank], step[kMaxRank], at[kMaxRank];
  for (int d = 0; d < nd; ++d) {
    const int from = columns ? nd - 1 - d : d;  // the axis visited d-th from the outside
    shape[d] = dims[from];
    step[d] = strides[from];
    at[d] = 0;
  }
  if (nd == 0) {
    visit(std::size_t(0), data);
    return;
  }
  for (int d = 0; d < nd; ++d)
    if (shape[d] == 0) return;
  const py::ssize_t inner = shape[nd - 1], innerStep = step[nd - 1];
  std::size_t index = 0, sincePoll = 0;
  const char* row = data;
  for (;;) {
    for (py::ssize_t done = 0; done < inner;) {
      const py::ssize_t stretch = std::min<py::ssize_t>(inner - done, static_cast<py::ssize_t>(kPollEvery - sincePoll));
      const char* p = row + done * innerStep;
      for (py::ssize_t k = 0; k < stretch; ++k, p += innerStep) visit(index++, p);
      done += stretch;
      sincePoll += static_cast<std::size_t>(stretch);
      if (sincePoll == kPollEvery) {
        sincePoll = 0;
        if (PyErr_CheckSignals() != 0) raiseInterrupted();
      }
    }
    // The next row: carry through the outer axes.
    int d = nd - 2;
    for (; d >= 0; --d) {
      row += step[d];
      if (++at[d] < shape[d]) break;
      row -= step[d] * shape[d];
      at[d] = 0;
    }
    if (d < 0) return;
  }
}

// Converts every element to double into `out`, in the order forEach visits;
// true when some 64-bit integer was beyond 2^53 in magnitude.
template <class T>
bool convert(const py::array& a, bool swapped, bool columns, double* out) {
  bool inexact = false;
  forEach(static_cast<const char*>(a.data()), static_cast<int>(a.ndim()), a.shape(), a.strides(), columns,
          [&](std::size_t i, const char* p) {
            const T v = load<T>(p, swapped);
            // Only |v| <= 2^53 is sure to come back from float64 unchanged (v itself is
            // tested: 2^53 + 1 rounds to 2^53).
            if constexpr (std::is_same<T, std::int64_t>::value) {
              if (v > (std::int64_t(1) << 53) || v < -(std::int64_t(1) << 53)) inexact = true;
            } else if constexpr (std::is_same<T, std::uint64_t>::value) {
              if (v > (std::uint64_t(1) << 53)) inexact = true;
            }
            out[i] = static_cast<double>(v);
          });
  return inexact;
}

inline bool convertHalf(const py::array& a, bool swapped, bool columns, double* out) {
  forEach(static_cast<const char*>(a.data()), static_cast<int>(a.ndim()), a.shape(), a.strides(), columns,
          [&](std::size_t i, const char* p) { out[i] = fromHalf(load<std::uint16_t>(p, swapped)); });
  return false;
}

// The kind and class name of a dtype that converts to float64 exactly, or Kind::Other.
inline contract::Kind kindOf(char kind, int size, const char** className) {
  using contract::Kind;
  struct Entry {
    char kind;
    int size;
    Kind k;
    const char* name;
  };
  // float64 first, then the flags' and states' usual dtypes: most arguments are found at once.
  static const Entry table[] = {
      {'f', 8, Kind::Double, "float64"}, {'b', 1, Kind::Logical, "bool"},  {'i', 8, Kind::Int64, "int64"},
      {'i', 1, Kind::Int8, "int8"},      {'u', 1, Kind::UInt8, "uint8"},   {'i', 2, Kind::Int16, "int16"},
      {'u', 2, Kind::UInt16, "uint16"},  {'i', 4, Kind::Int32, "int32"},   {'u', 4, Kind::UInt32, "uint32"},
      {'u', 8, Kind::UInt64, "uint64"},  {'f', 2, Kind::Other, "float16"}, {'f', 4, Kind::Single, "float32"},
  };
  for (const Entry& e : table)
    if (e.kind == kind && e.size == size) {
      *className = e.name;
      return e.k;
    }
  switch (kind) {
    case 'c':
      *className = size == 8 ? "complex64" : size == 16 ? "complex128" : "complex256";
      break;
    case 'f':
      *className = "longdouble";
      break;
    case 'U':
      *className = "str";
      break;
    case 'S':
      *className = "bytes";
      break;
    case 'O':
      *className = "object";
      break;
    case 'V':
      *className = "void";
      break;
    case 'M':
      *className = "datetime64";
      break;
    case 'm':
      *className = "timedelta64";
      break;
    default:
      *className = "unknown";
  }
  return Kind::Other;
}

// Converts every element of `a`, of the dtype `kind` names (Kind::Other:
// float16), to double into `out`; true when some 64-bit integer was beyond
// 2^53 in magnitude.
inline bool convertAll(contract::Kind kind, const py::array& a, bool swapped, bool columns, double* out) {
  using contract::Kind;
  switch (kind) {
    case Kind::Logical:
      return convert<std::uint8_t>(a, swapped, columns, out);
    case Kind::Int8:
      return convert<std::int8_t>(a, swapped, columns, out);
    case Kind::UInt8:
      return convert<std::uint8_t>(a, swapped, columns, out);
    case Kind::Int16:
      return convert<std::int16_t>(a, swapped, columns, out);
    case Kind::UInt16:
      return convert<std::uint16_t>(a, swapped, columns, out);
    case Kind::Int32:
      return convert<std::int32_t>(a, swapped, columns, out);
    case Kind::UInt32:
      return convert<std::uint32_t>(a, swapped, columns, out);
    case Kind::Int64:
      return convert<std::int64_t>(a, swapped, columns, out);
    case Kind::UInt64:
      return convert<std::uint64_t>(a, swapped, columns, out);
    case Kind::Single:
      return convert<float>(a, swapped, columns, out);
    case Kind::Double:
      return convert<double>(a, swapped, columns, out);
    default:
      return convertHalf(a, swapped, columns, out);
  }
}

// numpy.ma.MaskedArray (a new reference), or null when numpy.ma was never
// imported: then no masked array can exist.
inline PyObject* maskedClass() {
  PyObject* ma = PyImport_GetModule(py::str("numpy.ma").ptr());
  if (ma == nullptr) {
    PyErr_Clear();
    return nullptr;
  }
  PyObject* cls = PyObject_GetAttrString(ma, "MaskedArray");
  Py_DECREF(ma);
  if (cls == nullptr) PyErr_Clear();
  return cls;
}

// Whether o is a masked array, or a list or tuple that holds one at any depth
// (NumPy would drop its mask converting the sequence).
inline bool holdsMasked(PyObject* o, PyObject* masked) {
  if (PyFloat_Check(o) || PyLong_Check(o)) return false;
  if (PyList_Check(o) || PyTuple_Check(o)) {
    PyObject* seq = o;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    for (Py_ssize_t i = 0; i < n; ++i)
      if (holdsMasked(PySequence_Fast_GET_ITEM(seq, i), masked)) return true;
    return false;
  }
  const int is = PyObject_IsInstance(o, masked);
  if (is < 0) PyErr_Clear();
  return is == 1;
}

// A Python float, bool or int read into `in` without NumPy (np.float64 is a
// float too); false for anything else.
inline bool readPythonNumber(Input& in, PyObject* o, Role role) {
  using contract::Kind;
  if (PyFloat_Check(o)) {
    in.number = PyFloat_AS_DOUBLE(o);
    detail::oneElement(in, Kind::Double, "float64", &in.number);
    return true;
  }
  if (PyBool_Check(o)) {
    in.flag = o == Py_True ? 1 : 0;
    in.number = in.flag;
    if (role == Role::Flags)
      detail::oneElement(in, Kind::Logical, "bool", &in.flag);
    else
      detail::oneElement(in, role == Role::Number ? Kind::Logical : Kind::Double, "bool",
                         role == Role::Number ? nullptr : &in.number);
    return true;
  }
  if (PyLong_Check(o)) {
    int overflow = 0;
    const long long i = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0) {
      in.number = overflow > 0 ? HUGE_VAL : -HUGE_VAL;
      in.inexact = role != Role::Flags;  // a flag needs only its sign
    } else {
      in.number = static_cast<double>(i);
      in.inexact = role != Role::Flags && (i > (1LL << 53) || i < -(1LL << 53));
    }
    detail::oneElement(in, Kind::Double, "int", &in.number);
    return true;
  }
  return false;
}

}  // namespace detail

// obj as NumPy converts it to an array, refusing what would lose
// information or not be an array at all: a masked array, or a list or tuple
// holding one (the mask would be lost), a sequence of ragged lengths (size),
// anything NumPy cannot convert (class). An ndarray is returned as it is.
inline py::object asArray(py::handle obj, const char* plugin, const char* name) {
  using contract::Reason;
  PyObject* o = obj.ptr();
  const bool array = py::isinstance<py::array>(obj);
  if (!array || reinterpret_cast<PyObject*>(Py_TYPE(o)) != classes().ndarray) {
    if (PyObject* masked = detail::maskedClass()) {
      const bool holds = detail::holdsMasked(o, masked);
      Py_DECREF(masked);
      if (holds && array)
        raise(plugin, contract::refuse(Reason::Class,
                                       "%s is a masked array, whose mask would be lost; pass %s.filled(np.nan) "
                                       "(masked elements become np.nan) or %s.data (the values under the mask).",
                                       name, name, name));
      if (holds)
        raise(plugin, contract::refuse(Reason::Class,
                                       "%s holds a masked array, whose mask would be lost; pass np.ma.filled(...) of "
                                       "it, or np.ma.getdata(...) for the values under the mask.",
                                       name));
    }
  }
  if (array) return py::reinterpret_borrow<py::object>(obj);
  PyObject* a = PyObject_CallOneArg(classes().asarray, o);  // numpy.asarray(obj)
  if (a != nullptr) return py::reinterpret_steal<py::object>(a);
  if (PyErr_ExceptionMatches(PyExc_MemoryError)) {
    PyErr_Clear();
    raiseOutOfMemory(plugin);
  }
  if (!PyErr_ExceptionMatches(PyExc_ValueError) && !PyErr_ExceptionMatches(PyExc_TypeError))
    throw py::error_already_set();
  // NumPy's own exception (its words vary between versions) becomes the cause.
  const bool ragged = PyErr_ExceptionMatches(PyExc_ValueError);
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  if (value != nullptr && trace != nullptr) PyException_SetTraceback(value, trace);
  Py_XDECREF(type);
  Py_XDECREF(trace);
  if (ragged)
    raise(plugin,
          contract::refuse(Reason::Size,
                           "%s does not convert to an array of one shape: it holds sequences of different lengths.",
                           name),
          value);
  raise(plugin, contract::refuse(Reason::Class, "%s does not convert to a NumPy array.", name), value);
}

// Reads argument `name` (at 0-based position `slot`) of `plugin` into `in`,
// converted as `role` and `layout` ask: in place when it already is float64
// (or, for flags, any readable dtype) in that order, otherwise into a copy
// made in chunks between looks at Ctrl-C. Dtypes that do not convert to
// float64 exactly (complex, object, str, long double, ...) keep their name
// and no data, so that the plug-in's check refuses them by class. Refused
// here, in argument order: masked arrays (their mask would be lost),
// sequences that are not an array of one shape, and, for a dtype that
// converts, more than `maxRank` dimensions (`shapes` says which are taken).
// 64-bit integers beyond 2^53 in magnitude set in.inexact. An array whose
// rows or columns (as the view counts them) are more than `most`, which the
// plug-in's check refuses by size before it reads any data, is not copied
// (in.unread): a zero-stride view of 2^31 rows is refused, not first copied
// into 16 GiB.
inline void read(Input& in, py::handle obj, Role role, Layout layout, const char* plugin, const char* name,
                 int maxRank = kMaxRank, const char* shapes = "", std::size_t most = static_cast<std::size_t>(-1)) {
  using contract::Kind;
  using contract::Reason;
  PyObject* o = obj.ptr();
  contract::ArrayView& v = in.view;
  if (detail::readPythonNumber(in, o, role)) return;
  in.owner = asArray(obj, plugin, name);
  const py::array a = py::reinterpret_borrow<py::array>(in.owner);
  const py::dtype dt = a.dtype();
  const char dtKind = dt.kind(), dtOrder = dt.byteorder();
  const int dtSize = static_cast<int>(dt.itemsize());
  const int nd = static_cast<int>(a.ndim());
  std::size_t count = 1;
  for (int d = 0; d < nd; ++d) {
    in.extents[d] = static_cast<std::size_t>(a.shape(d));
    count *= in.extents[d];
  }
  v.rank = static_cast<std::size_t>(nd);
  v.count = count;
  v.dims = 2;
  if (layout == Layout::Columns) {
    v.rows = nd == 0 ? 1 : in.extents[0];
    v.cols = 1;
    for (int d = 1; d < nd; ++d) v.cols *= in.extents[d];
    if (nd > 2) v.dims = static_cast<std::size_t>(nd);
  } else {
    v.rows = 1;
    v.cols = count;
  }

  const char* className = "unknown";
  const Kind kind = detail::kindOf(dtKind, dtSize, &className);
  v.className = className;
  const bool half = dtKind == 'f' && dtSize == 2;
  if (kind == Kind::Other && !half) return;  // refused by class in the check
  if (nd > maxRank) {
    raise(plugin, contract::refuse(Reason::Size, "%s has %d dimensions, shape %s; expected at most %d: %s.", name, nd,
                                   words().shape(v).c_str(), maxRank, shapes));
  }
  if (role == Role::Number && kind == Kind::Logical) {
    v.kind = Kind::Logical;  // refused by class: True is not a number here
    return;
  }

  const int flags = a.flags();
  const bool native = dtOrder != '>' || dtSize == 1;  // NumPy writes native order as '=' or '<' here
  const bool inOrder = (flags & (layout == Layout::Columns ? py::array::f_style : py::array::c_style)) != 0;
  const bool inPlace = inOrder && native && (flags & kAligned) != 0;
  const bool keepsKind = role == Role::Flags ? !half : kind == Kind::Double;
  if (inPlace && keepsKind) {
    v.kind = kind;
    v.data = count > 0 ? a.data() : nullptr;
    return;
  }

  // A copy in float64, in the order the driver reads.
  v.kind = Kind::Double;
  if (count == 0) return;
  if (v.rows > most || v.cols > most) {
    if (kind == Kind::Logical || kind == Kind::Double) v.className = "float64";
    in.unread = true;
    return;
  }
  double* out = in.small;
  if (count > sizeof in.small / sizeof in.small[0]) {
    in.copy.reset(new (std::nothrow) double[count]);
    if (!in.copy) raiseOutOfMemory(plugin);
    out = in.copy.get();
  }
  const bool swapped = !native, columns = layout == Layout::Columns && nd == 2;
  const bool inexact = detail::convertAll(kind, a, swapped, columns, out);
  // A flag is read by its sign, which the conversion keeps.
  in.inexact = inexact && role != Role::Flags;
  if (kind == Kind::Logical || kind == Kind::Double) v.className = "float64";
  v.data = out;
}

// repr(o) for a message, cut after `most` characters (code points, never
// inside one) and then marked with an ellipsis.
inline std::string shortRepr(py::handle o, Py_ssize_t most = 60) {
  const py::str r = py::repr(o);
  if (PyUnicode_GetLength(r.ptr()) <= most) return r.cast<std::string>();
  const py::str head = py::reinterpret_steal<py::str>(PyUnicode_Substring(r.ptr(), 0, most));
  if (!head) throw py::error_already_set();
  return head.cast<std::string>() + "\u2026";
}

// `threads` as a count for the drivers: an integer >= 0 (0: one per CPU the
// process may use), not a bool; more than those CPUs is taken as one per CPU.
inline unsigned threadCount(py::handle threads, const char* plugin) {
  PyObject* o = threads.ptr();
  long long wanted = 0;
  int overflow = 0;
  // A Python int (the default) is no bool; the name is compared only for the rest.
  const bool boolean =
      !PyLong_CheckExact(o) && (PyBool_Check(o) || std::strcmp(Py_TYPE(o)->tp_name, "numpy.bool_") == 0);
  py::object index;
  if (!boolean) {
    if (PyLong_Check(o)) {
      index = py::reinterpret_borrow<py::object>(threads);
    } else {
      index = py::reinterpret_steal<py::object>(PyNumber_Index(o));
      if (!index) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
      }
    }
  }
  if (boolean || !index) {
    const std::string shown = shortRepr(threads);
    raise(plugin,
          contract::refuse(contract::Reason::Class,
                           "threads must be an integer >= 0 (0: one thread per CPU the process may use); got %s %s.",
                           Py_TYPE(o)->tp_name, shown.c_str()));
  }
  wanted = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow < 0 || (overflow == 0 && wanted < 0)) {
    const std::string shown = shortRepr(index);
    raise(plugin,
          contract::refuse(contract::Reason::Value,
                           "threads must be an integer >= 0 (0: one thread per CPU the process may use); got %s.",
                           shown.c_str()));
  }
  // The drivers use no more than the CPUs this process may use
  // (common::workerCount, the rule of every host).
  if (overflow > 0 || static_cast<unsigned long long>(wanted) > common::kMaxWorkers) return common::kMaxWorkers;
  return static_cast<unsigned>(wanted);
}

// ---------------------------------------------------------------------------
// Running a driver and making results.

// The thread Python delivers signals on (PyErr_CheckSignals runs handlers
// there only): set at import, and again in the child of every fork, whose
// one thread is the one that forked.
inline unsigned long& mainThread() {
  static unsigned long id = 0;
  return id;
}

// Ctrl-C while a driver runs without the GIL. The driver asks about every
// millisecond; only on Python's main thread, and at most every 20 ms, does
// this take the GIL back and let Python run its signal handlers. A handler
// that raised (KeyboardInterrupt) leaves its exception set on this thread
// for run() to re-raise.
inline bool interruptPending() {
  using Clock = std::chrono::steady_clock;
  if (PyThread_get_thread_ident() != mainThread()) return false;
  thread_local Clock::time_point next{};
  const Clock::time_point now = Clock::now();
  if (now < next) return false;
  next = now + std::chrono::milliseconds(20);
  const PyGILState_STATE gil = PyGILState_Ensure();
  const bool raised = PyErr_CheckSignals() != 0;
  PyGILState_Release(gil);
  return raised;
}

// Work below this many elements runs without releasing the GIL: handing it
// over and back costs more than such a call takes.
constexpr std::size_t kReleaseFrom = 2048;

// Runs a driver, body(stop) -> common::Status, with the GIL released (for
// `work` elements or more). An interrupt re-raises what the signal handler
// raised, noted as having ended the call; an allocation failure (a status or
// std::bad_alloc) raises "<plugin>:outOfMemory".
template <class Body>
void run(const char* plugin, std::size_t work, Body body) {
  common::Status status = common::Status::Done;
  bool outOfMemory = false;
  {
    std::unique_ptr<py::gil_scoped_release> release;
    if (work >= kReleaseFrom) release.reset(new py::gil_scoped_release());
    common::Stop stop(release ? interruptPending : nullptr);
    try {
      status = body(stop);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (const std::length_error&) {
      outOfMemory = true;
    }
  }
  if (outOfMemory) raiseOutOfMemory(plugin);
  if (status == common::Status::Interrupted) raiseInterrupted();
}

// The dtypes of results.
enum class Result { Float64, Int64 };

// A new array of the given dtype and shape, C or (`columns`) Fortran order;
// an allocation failure raises "<plugin>:outOfMemory".
inline py::array newArray(const char* plugin, Result type, int nd, const py::ssize_t* shape, bool columns) {
  const py::dtype dt = py::reinterpret_borrow<py::dtype>(type == Result::Float64 ? classes().float64 : classes().int64);
  std::vector<py::ssize_t> extents(shape, shape + nd), strides(static_cast<std::size_t>(nd));
  py::ssize_t step = type == Result::Float64 ? sizeof(double) : sizeof(std::int64_t);
  for (int i = 0; i < nd; ++i) {
    const int d = columns ? i : nd - 1 - i;  // from the axis whose elements are adjacent
    strides[static_cast<std::size_t>(d)] = step;
    step *= std::max<py::ssize_t>(shape[d], 1);
  }
  try {
    return py::array(dt, std::move(extents), std::move(strides));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_MemoryError)) throw;
    raiseOutOfMemory(plugin);
  }
}

// A result not (yet) made: a null handle. py::array's default constructor
// would make an empty NumPy array, a tenth of a tiny call's cost for nothing.
inline py::array noArray() { return py::reinterpret_steal<py::array>(py::handle()); }

inline double* doubles(py::array& a) { return static_cast<double*>(a.mutable_data()); }
inline std::int64_t* int64s(py::array& a) { return static_cast<std::int64_t*>(a.mutable_data()); }

constexpr Result kFloat64 = Result::Float64;
constexpr Result kInt64 = Result::Int64;

// Runs a binding's body: an allocation failure anywhere in it (a check's
// copies, a driver's scratch) raises "<plugin>:outOfMemory".
template <class Body>
py::object guarded(const char* plugin, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    raiseOutOfMemory(plugin);
  } catch (const std::length_error&) {
    raiseOutOfMemory(plugin);
  }
}

}  // namespace pyhost

#endif
