// The Python host: what every binding needs from NumPy and CPython, and
// nothing of the model. A binding turns each argument into an Input (a NumPy
// array it keeps alive and the contract::ArrayView the plug-in's check reads),
// raises a check's refusal as the ringtools exception of its reason, runs the
// driver with the GIL released and with a Ctrl-C probe, and hands its warnings
// back to the Python layer, which gives them through the warnings module.
#ifndef RINGTOOLS_PYTHON_HOST_HPP
#define RINGTOOLS_PYTHON_HOST_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/contract.hpp"
#include "common/interrupt.hpp"

namespace pyhost {

namespace py = pybind11;

// An argument as the plug-in's check sees it, with the array that holds its data.
struct Input {
  py::array array;  // float64 (column-major for Layout::Columns) or bool; None when refused by class
  contract::ArrayView view;
  std::vector<py::ssize_t> shape;  // the argument's own NumPy shape
};

// How an argument's elements are laid out for the core.
enum class Layout {
  // rows = shape[0], cols = the product of the other dimensions, column-major
  // (Fortran order) as MATLAB stores an n-by-p matrix; a 0-d value is 1-by-1.
  Columns,
  // 1-by-N: every element in NumPy's own (C) order, as MATLAB reads a row vector.
  Row,
};

// Whether booleans stay logical (held) or become 0.0 and 1.0 like every other number.
enum class Booleans { AsDoubles, AsLogical };

// The name a refused dtype goes by in a message: "a complex128 array", "an object array".
inline const char* refusedName(const py::dtype& dt) {
  switch (dt.kind()) {
    case 'c':
      return dt.itemsize() == 8 ? "complex64" : dt.itemsize() == 16 ? "complex128" : "complex256";
    case 'f':
      return "longdouble";  // float16, float32 and float64 convert; wider floats do not
    case 'U':
      return "str";
    case 'S':
      return "bytes";
    case 'O':
      return "object";
    case 'V':
      return "void";
    case 'M':
      return "datetime64";
    case 'm':
      return "timedelta64";
    default:
      return "unknown";
  }
}

// NumPy's asarray of anything (lists, scalars, arrays of any dtype).
inline py::array asArray(py::handle obj) {
  // Looked up on every call: a static py::object would outlive the interpreter.
  return py::module_::import("numpy").attr("asarray")(obj);
}

// Largest integer magnitude float64 holds exactly together with all below it.
constexpr std::int64_t kExactIntegers = std::int64_t(1) << 53;

// An argument as an Input: float64 (or bool kept logical) in the layout asked
// for, copied only when the array is not already of that dtype and order.
// Dtypes that do not convert to float64 exactly (complex, object, strings,
// long double, ...) keep their name and no data, so the plug-in's own check
// refuses them by class with its own message. A 64-bit integer beyond 2^53 in
// magnitude, which float64 would round, sets `refused` (reason value).
inline Input input(py::handle obj, Layout layout, Booleans booleans, const char* name, int slot,
                   contract::Refusal& refused) {
  Input in;
  py::array a = asArray(obj);
  for (py::ssize_t d = 0; d < a.ndim(); ++d) in.shape.push_back(a.shape(d));
  const std::size_t count = static_cast<std::size_t>(a.size());
  contract::ArrayView& v = in.view;
  v.dims = 2;
  if (layout == Layout::Columns) {
    v.rows = a.ndim() == 0 ? 1 : static_cast<std::size_t>(a.shape(0));
    v.cols = 1;
    for (py::ssize_t d = 1; d < a.ndim(); ++d) v.cols *= static_cast<std::size_t>(a.shape(d));
    if (a.ndim() > 2) v.dims = static_cast<std::size_t>(a.ndim());
  } else {
    v.rows = 1;
    v.cols = count;
  }
  v.count = count;

  const py::dtype dt = a.dtype();
  const char kind = dt.kind();
  const bool floating = kind == 'f' && dt.itemsize() <= 8;
  const bool integer = kind == 'i' || kind == 'u';
  if (kind == 'b' && booleans == Booleans::AsLogical) {
    v.kind = contract::Kind::Logical;
    v.className = "logical";
    py::object order = py::str(layout == Layout::Columns ? "F" : "C");
    in.array = py::module_::import("numpy").attr("require")(a, py::dtype::of<bool>(), order);
  } else if (floating || integer || kind == 'b') {
    if (integer && dt.itemsize() == 8 && count > 0) {
      // Only |i| <= 2^53 is sure to come back from float64 unchanged.
      const bool exact = kind == 'i' ? a.attr("min")().cast<std::int64_t>() >= -kExactIntegers &&
                                           a.attr("max")().cast<std::int64_t>() <= kExactIntegers
                                     : a.attr("max")().cast<std::uint64_t>() <= std::uint64_t(kExactIntegers);
      // Converted all the same, so that the plug-in's check can read it.
      if (!exact)
        refused = contract::refuse(contract::Reason::Value,
                                   "%s (argument %d) holds integers that float64 cannot hold exactly (beyond 2^53 in "
                                   "magnitude); convert it to float64 first if rounding is acceptable.",
                                   name, slot + 1);
    }
    v.kind = contract::Kind::Double;
    v.className = "double";
    py::object np = py::module_::import("numpy");
    py::object order = py::str(layout == Layout::Columns ? "F" : "C");
    // np.require copies only when the dtype or the order differ.
    in.array = np.attr("require")(a, np.attr("float64"), order);
  } else {
    v.kind = contract::Kind::Other;
    v.className = refusedName(dt);
    return in;
  }
  if (count > 0) v.data = in.array.data();
  return in;
}

// The exception of a refusal: ringtools.ClassError, SizeError, ... with .identifier "plugin:reason".
[[noreturn]] inline void raise(const char* plugin, const contract::Refusal& r) {
  const std::string id = std::string(plugin) + ":" + contract::reasonName(r.reason);
  py::object exc = py::module_::import("ringtools._errors").attr("refusal")(id, r.message);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
  throw py::error_already_set();
}

// The warnings of a call, for the Python layer: (identifier, message, times).
class Warnings {
 public:
  explicit Warnings(const char* plugin) : plugin_(plugin) {}
  void add(const char* reason, const std::string& text, std::size_t times = 1) {
    if (times > 0) list_.append(py::make_tuple(std::string(plugin_) + ":" + reason, text, times));
  }
  py::list list() const { return list_; }

 private:
  const char* plugin_;
  py::list list_;
};

// The thread Python delivers signals on (PyErr_CheckSignals runs handlers there only).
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

// Runs a driver, body(stop) -> common::Status, with the GIL released. An
// interrupt re-raises what the signal handler raised, noted as having ended
// the call; an allocation failure
// (a status or std::bad_alloc) raises "<plugin>:outOfMemory".
template <class Body>
void run(const char* plugin, Body body) {
  common::Status status = common::Status::Done;
  bool outOfMemory = false;
  {
    py::gil_scoped_release release;
    common::Stop stop(interruptPending);
    try {
      status = body(stop);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (const std::length_error&) {
      outOfMemory = true;
    }
  }
  if (outOfMemory || status == common::Status::OutOfMemory)
    raise(plugin, contract::outOfMemory());
  if (status == common::Status::Interrupted) {
    // What the handler raised (KeyboardInterrupt), with the MEX file's words
    // as a note: the call ended early and returns nothing.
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
}

// A float64 result of the given NumPy shape in column-major order (what the drivers write).
inline py::array_t<double, py::array::f_style> doubles(const std::vector<py::ssize_t>& shape) {
  return py::array_t<double, py::array::f_style>(shape);
}

inline py::array_t<std::int64_t, py::array::f_style> int64s(const std::vector<py::ssize_t>& shape) {
  return py::array_t<std::int64_t, py::array::f_style>(shape);
}

}  // namespace pyhost

#endif
