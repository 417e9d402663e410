// ringtools._core: the four plug-ins for Python over the same call contracts
// and drivers as the MEX gateways. Each binding reads its arguments as
// contract::ArrayView's, lets the plug-in's check refuse or accept the call
// exactly as in MATLAB, creates the NumPy results, runs the driver without the
// GIL and returns the results with the call's warnings; ringtools/__init__.py
// gives the warnings and shapes the results for the user.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gridbracket/contract.hpp"
#include "gridbracket/driver.hpp"
#include "python/src/host.hpp"
#include "ringpath/contract.hpp"
#include "ringpath/driver.hpp"
#include "ringsmooth/contract.hpp"
#include "ringsmooth/driver.hpp"

namespace py = pybind11;
using pyhost::Booleans;
using pyhost::Input;
using pyhost::Layout;

namespace {

// The inputs of one call, in slot order.
struct Inputs {
  explicit Inputs(const char* plugin) : plugin(plugin) {}
  void add(py::handle obj, Layout layout, const char* name, Booleans booleans = Booleans::AsDoubles) {
    contract::Refusal refused;
    in.push_back(pyhost::input(obj, layout, booleans, name, static_cast<int>(in.size()), refused));
    if (refused && !inexact) inexact = refused;
  }
  const contract::ArrayView* views() {
    views_.clear();
    for (const Input& i : in) views_.push_back(i.view);
    return views_.data();
  }
  // Raises the check's refusal, or else that of an argument float64 cannot
  // hold exactly (a 64-bit integer beyond 2^53), if any.
  void raiseIf(const contract::Refusal& refused) const {
    if (refused) pyhost::raise(plugin, refused);
    if (inexact) pyhost::raise(plugin, inexact);
  }

  const char* plugin;
  std::vector<Input> in;

 private:
  contract::Refusal inexact;
  std::vector<contract::ArrayView> views_;
};

// Y's shape with its first dimension replaced by `rows` (a 0-d Y is one period).
std::vector<py::ssize_t> profileShape(const Input& Y, std::size_t rows) {
  std::vector<py::ssize_t> shape = Y.shape;
  if (shape.empty()) shape.push_back(1);
  shape[0] = static_cast<py::ssize_t>(rows);
  return shape;
}

std::vector<py::ssize_t> columnShape(const Input& Y) {
  if (Y.shape.size() <= 1) return {1};
  return std::vector<py::ssize_t>(Y.shape.begin() + 1, Y.shape.end());
}

py::tuple ringpathCall(py::handle Y, py::handle R, py::handle beta, py::handle sigma, unsigned threads) {
  Inputs in("ringpath");
  in.add(Y, Layout::Columns, "Y");
  in.add(R, Layout::Row, "R");
  in.add(beta, Layout::Row, "beta");
  in.add(sigma, Layout::Row, "sigma");
  ringpath::Call call;
  in.raiseIf(ringpath::check(ringpath::IN_COUNT, ringpath::OUT_COUNT, in.views(), call));

  pyhost::Warnings warnings("ringpath");
  if (call.rowOfProfiles) warnings.add("rowVector", ringpath::rowWarning());
  auto A = pyhost::doubles(profileShape(in.in[0], call.rows + 1));
  auto C = pyhost::doubles(profileShape(in.in[0], call.rows));
  auto k = pyhost::int64s(columnShape(in.in[0]));
  if (call.cols > 0) {
    std::vector<char> noStart(call.cols, 0);
    ringpath::Paths out;
    out.A = A.mutable_data();
    out.C = C.mutable_data();
    out.start = k.mutable_data();
    out.noStart = noStart.data();
    pyhost::run("ringpath", [&](common::Stop& stop) {
      const ringpath::Solver solver(call.Y.n, call.par);
      return solver.run(call.Y, out, stop, threads);
    });
    std::size_t unaccepted = 0;
    for (char flag : noStart) unaccepted += flag != 0;
    warnings.add("noStart", "k = T!!!", unaccepted);
  }
  return py::make_tuple(A, C, k, warnings.list());
}

py::tuple ringsmoothCall(py::handle Y, py::handle R, unsigned threads) {
  Inputs in("ringsmooth");
  in.add(Y, Layout::Columns, "Y");
  in.add(R, Layout::Row, "R");
  ringsmooth::Call call;
  in.raiseIf(ringsmooth::check(ringsmooth::IN_COUNT, ringsmooth::OUT_COUNT, in.views(), call));

  pyhost::Warnings warnings("ringsmooth");
  if (call.rowOfProfiles) warnings.add("rowVector", ringsmooth::rowWarning());
  auto A = pyhost::doubles(profileShape(in.in[0], call.rows));
  auto k = pyhost::int64s(columnShape(in.in[0]));
  auto v = pyhost::doubles(columnShape(in.in[0]));
  if (call.cols > 0) {
    ringsmooth::Results out;
    out.A = A.mutable_data();
    out.zero = k.mutable_data();
    out.v = v.mutable_data();
    pyhost::run("ringsmooth", [&](common::Stop& stop) {
      const ringsmooth::Smoother smoother(call.Y.n, call.R);
      return smoother.run(call.Y, out, stop, threads);
    });
  }
  return py::make_tuple(A, k, v, warnings.list());
}

py::tuple gridbracketCall(py::handle x, py::handle grid, unsigned threads) {
  Inputs in("gridbracket");
  in.add(x, Layout::Row, "x");
  in.add(grid, Layout::Row, "grid");
  gridbracket::Call call;
  in.raiseIf(gridbracket::check(gridbracket::IN_COUNT, gridbracket::OUT_COUNT, in.views(), call));

  // Results of x's own shape, in its C order (the order x was read in).
  py::array_t<std::int64_t> idx(in.in[0].shape);
  py::array_t<double> w(in.in[0].shape);
  gridbracket::Brackets out;
  out.left = idx.mutable_data();
  out.w = w.mutable_data();
  pyhost::run("gridbracket",
              [&](common::Stop& stop) { return gridbracket::run(call.x, call.grid, out, stop, threads); });
  return py::make_tuple(idx, w, py::list());
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of ringtools; call the functions of the ringtools package instead.";
  pyhost::mainThread() = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  m.def("ringpath", &ringpathCall, py::arg("Y"), py::arg("R"), py::arg("beta"), py::arg("sigma"),
        py::arg("threads"));
  m.def("ringsmooth", &ringsmoothCall, py::arg("Y"), py::arg("R"), py::arg("threads"));
  m.def("gridbracket", &gridbracketCall, py::arg("x"), py::arg("grid"), py::arg("threads"));
}
