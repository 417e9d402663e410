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

#include "focbisect/contract.hpp"
#include "focbisect/driver.hpp"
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

// state + 1: the 1-based states the contract and the driver read, as MATLAB's
// caller would pass them (a float state is truncated after adding 1).
py::array oneBased(const Input& state) {
  if (state.view.kind != contract::Kind::Double) return state.array;
  py::array_t<double> plus(static_cast<py::ssize_t>(state.view.count));
  const double* from = state.view.doubles();
  double* to = plus.mutable_data();
  for (std::size_t i = 0; i < state.view.count; ++i) to[i] = from[i] + 1.0;
  return std::move(plus);
}

py::tuple focbisectCall(py::handle lo, py::handle hi, py::handle held, py::handle Cnext, py::handle grid,
                        py::handle state, py::handle P, py::handle cash, double beta, double r, double sigma,
                        unsigned threads) {
  Inputs in("focbisect");
  in.add(lo, Layout::Row, "lo");
  in.add(hi, Layout::Row, "hi");
  in.add(held, Layout::Row, "held", Booleans::AsLogical);
  in.add(Cnext, Layout::Columns, "Cnext");
  in.add(grid, Layout::Row, "grid");
  in.add(state, Layout::Row, "state");
  in.add(P, Layout::Columns, "P");
  in.add(cash, Layout::Row, "cash");
  // ns and m are Cnext's shape: what MATLAB's caller passes as par(1) and par(2).
  const Input& table = in.in[focbisect::IN_CNEXT];
  if (table.shape.size() != 2)
    pyhost::raise("focbisect", contract::refuse(contract::Reason::Size,
                                                "Cnext (argument 4) has %zu dimensions; expected a 2-D array of shape "
                                                "(ns, m): rows are income states, columns grid points.",
                                                table.shape.size()));
  py::array_t<double> par(focbisect::PAR_COUNT);
  double* p = par.mutable_data();
  p[focbisect::PAR_NS] = static_cast<double>(table.shape[0]);
  p[focbisect::PAR_M] = static_cast<double>(table.shape[1]);
  p[focbisect::PAR_BETA] = beta;
  p[focbisect::PAR_R] = r;
  p[focbisect::PAR_SIGMA] = sigma;
  in.add(par, Layout::Row, "par");
  // The contract reads 1-based states; the refusal of a bad one is said in 0-based terms.
  Input& states = in.in[focbisect::IN_STATE];
  const Input given = states;
  states.array = oneBased(given);
  if (given.view.kind == contract::Kind::Double && given.view.count > 0) states.view.data = states.array.data();

  focbisect::Call call;
  contract::Refusal refused = focbisect::check(focbisect::IN_COUNT, focbisect::OUT_COUNT, in.views(), call);
  if (refused.reason == contract::Reason::Value && refused.message.rfind("state (argument 6)", 0) == 0) {
    const double* s = states.view.doubles();
    const int ns = static_cast<int>(table.shape[0]);
    for (std::size_t i = 0; i < call.held.size(); ++i) {
      if (call.held[i] != 0 || (s[i] >= 1.0 && s[i] < ns + 1.0)) continue;
      refused = contract::refuse(contract::Reason::Value, "state (argument 6) of agent %zu is %s; expected 0 .. %d.",
                                 i, contract::shown(given.view.doubles()[i]).c_str(), ns - 1);
      break;
    }
  }
  in.raiseIf(refused);

  const py::ssize_t n = static_cast<py::ssize_t>(call.agents.n);
  py::array_t<double> c(n), resid(n);
  if (n > 0) {
    focbisect::Results out;
    out.c = c.mutable_data();
    out.resid = resid.mutable_data();
    pyhost::run("focbisect", [&](common::Stop& stop) {
      const focbisect::Solver solver(call.economy);
      return solver.run(call.agents, out, stop, threads);
    });
  }
  return py::make_tuple(c, resid, py::list());
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of ringtools; call the functions of the ringtools package instead.";
  pyhost::mainThread() = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  m.def("ringpath", &ringpathCall, py::arg("Y"), py::arg("R"), py::arg("beta"), py::arg("sigma"),
        py::arg("threads"));
  m.def("ringsmooth", &ringsmoothCall, py::arg("Y"), py::arg("R"), py::arg("threads"));
  m.def("focbisect", &focbisectCall, py::arg("lo"), py::arg("hi"), py::arg("held"), py::arg("Cnext"),
        py::arg("grid"), py::arg("state"), py::arg("P"), py::arg("cash"), py::arg("beta"), py::arg("r"),
        py::arg("sigma"), py::arg("threads"));
  m.def("gridbracket", &gridbracketCall, py::arg("x"), py::arg("grid"), py::arg("threads"));
}
