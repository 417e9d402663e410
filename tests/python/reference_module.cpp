// _ringtools_reference: the straightforward reference implementations of the
// four plug-ins (tests/<plugin>/reference.hpp) for the Python tests, which
// compare ringtools' results with them bit for bit. Arguments are taken as
// the reference functions take them, MATLAB's way: column-major float64,
// 1-based indices as doubles; inputs are trusted.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <vector>

#include "focbisect/reference.hpp"
#include "gridbracket/reference.hpp"
#include "ringpath/reference.hpp"
#include "ringsmooth/reference.hpp"

namespace py = pybind11;
using Doubles = py::array_t<double, py::array::f_style | py::array::forcecast>;

namespace {

std::vector<double> flat(const Doubles& a) { return std::vector<double>(a.data(), a.data() + a.size()); }

// A column-major rows-by-cols array of the values v.
Doubles matrix(const std::vector<double>& v, py::ssize_t rows, py::ssize_t cols) {
  Doubles out({rows, cols});
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

}  // namespace

PYBIND11_MODULE(_ringtools_reference, m) {
  m.doc() = "Reference implementations of the ringtools plug-ins, for tests only.";
  m.def("ringpath", [](const Doubles& Y, double R, double beta, double sigma) {
    const int n = static_cast<int>(Y.shape(0)), p = static_cast<int>(Y.ndim() > 1 ? Y.shape(1) : 1);
    const reference::Result r = reference::ringpath(flat(Y), n, p, R, beta, sigma);
    return py::make_tuple(matrix(r.A, n + 1, p), matrix(r.C, n, p), matrix(r.k, 1, p), r.warnings);
  });
  m.def("ringsmooth", [](const Doubles& Y, double R) {
    const int n = static_cast<int>(Y.shape(0)), p = static_cast<int>(Y.ndim() > 1 ? Y.shape(1) : 1);
    const reference::Smooth r = reference::ringsmooth(flat(Y), n, p, R);
    return py::make_tuple(matrix(r.A, n, p), matrix(r.k, 1, p), matrix(r.v, 1, p));
  });
  m.def("gridbracket", [](const Doubles& x, const Doubles& grid) {
    const reference::Bracket r = reference::gridbracket(flat(x), flat(grid));
    const py::ssize_t N = static_cast<py::ssize_t>(r.idx.size());
    return py::make_tuple(matrix(r.idx, 1, N), matrix(r.w, 1, N));
  });
  m.def("focbisect",
        [](const Doubles& lo, const Doubles& hi, const std::vector<bool>& held, const Doubles& Cnext,
           const Doubles& grid, const Doubles& state, const Doubles& P, const Doubles& cash, const Doubles& par) {
          const reference::Population r = reference::focbisect(flat(lo), flat(hi), held, flat(Cnext), flat(grid),
                                                               flat(state), flat(P), flat(cash), flat(par));
          const py::ssize_t N = static_cast<py::ssize_t>(r.c.size());
          return py::make_tuple(matrix(r.c, 1, N), matrix(r.resid, 1, N));
        });
}
