// ringtools._core: the four plug-ins for Python over the same call contracts
// and drivers as the MEX gateways. Each binding reads its arguments
// (host.hpp), builds the plug-in's request from their shapes and keywords,
// lets the plug-in's check refuse or accept it in Python's words, creates the
// NumPy results, runs the driver and gives the call's warnings;
// ringtools/__init__.py holds the functions' signatures and help.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/profiles.hpp"
#include "focbisect/contract.hpp"
#include "focbisect/driver.hpp"
#include "gridbracket/contract.hpp"
#include "gridbracket/driver.hpp"
#include "python/src/host.hpp"
#include "ringpath/contract.hpp"
#include "ringpath/driver.hpp"
#include "ringpath/notices.hpp"
#include "ringsmooth/contract.hpp"
#include "ringsmooth/driver.hpp"

namespace py = pybind11;
using pyhost::Input;
using pyhost::Layout;
using pyhost::Role;

namespace {

// The documented shapes of an argument of at most two dimensions, for the refusal of more.
constexpr const char* kProfileShapes = "(n,) for one profile or (n, p) for p profiles";

// Raises the check's refusal, or else that of the first argument whose
// integers float64 cannot hold exactly.
void raiseIf(const char* plugin, const contract::Refusal& refused, std::initializer_list<const pyhost::Input*> inputs,
             std::initializer_list<const char*> names) {
  if (refused) pyhost::raise(plugin, refused);
  auto name = names.begin();
  for (const Input* in : inputs) {
    if (in->inexact) pyhost::raise(plugin, pyhost::inexactRefusal(*name));
    // Not reached: an input left unread for its size is refused by the check.
    if (in->unread)
      pyhost::raise(plugin, contract::refuse(contract::Reason::Size, "%s is too large for %s.", *name, plugin));
    ++name;
  }
}

// A product of counts, saturating: a bound on a call's work, for the choice
// of releasing the GIL (and looking for Ctrl-C) while it runs.
std::size_t work(std::size_t a, std::size_t b, std::size_t c = 1) {
  const std::size_t most = static_cast<std::size_t>(-1);
  if (a != 0 && b > most / a) return most;
  const std::size_t ab = a * b;
  if (ab != 0 && c > most / ab) return most;
  return ab * c;
}

// Y with its periods along `axis`: 0 (the default) reads Y as it is; the
// last axis of a 2-D Y reads Y.T, a view, so that a C-ordered (p, n) array
// is read in place as the (n, p) profiles it holds. True for the latter.
bool readProfiles(Input& Y, py::handle Yobj, py::handle axisObj, const char* plugin) {
  PyObject* o = axisObj.ptr();
  if (PyLong_CheckExact(o) && PyLong_AsLong(o) == 0) {
    pyhost::read(Y, Yobj, Role::Doubles, Layout::Columns, plugin, "Y", 2, kProfileShapes, contract::kMaxCount);
    return false;
  }
  py::object a = pyhost::asArray(Yobj, plugin, "Y");
  const int nd = static_cast<int>(py::reinterpret_borrow<py::array>(a).ndim());
  bool periodsLast = false;
  if (nd <= 2) {
    py::object index;
    if (!PyBool_Check(o)) index = py::reinterpret_steal<py::object>(PyNumber_Index(o));
    if (!index) {
      PyErr_Clear();
      const std::string shown = pyhost::shortRepr(axisObj);
      pyhost::raise(plugin,
                    contract::refuse(contract::Reason::Class,
                                     "axis must be an integer, the axis of Y that holds the periods; got %s %s.",
                                     Py_TYPE(o)->tp_name, shown.c_str()));
    }
    const long long axis = PyLong_AsLongLong(index.ptr());
    const int axes = nd < 1 ? 1 : nd;
    if (PyErr_Occurred() || axis < -axes || axis >= axes) {
      PyErr_Clear();
      const std::string shown = pyhost::shortRepr(index);
      pyhost::raise(plugin,
                    contract::refuse(contract::Reason::Value,
                                     "axis must be %s for a Y of %d dimension%s (the axis that holds the periods); "
                                     "got %s.",
                                     axes == 1 ? "0 or -1" : "0, 1, -2 or -1", nd, nd == 1 ? "" : "s", shown.c_str()));
    }
    periodsLast = nd == 2 && (axis == 1 || axis == -1);
  }
  pyhost::read(Y, periodsLast ? py::handle(a.attr("T")) : py::handle(a), Role::Doubles, Layout::Columns, plugin, "Y", 2,
               kProfileShapes, contract::kMaxCount);
  return periodsLast;
}

// The results of a call read with periodsLast, turned back to the user's orientation.
py::object oriented(py::array a, bool periodsLast) { return periodsLast ? py::object(a.attr("T")) : py::object(a); }

// The noStart warnings of a ringpath call, in Python's words: each of the
// profiles with a notice of its own, then one for the rest
// (ringpath/notices.hpp). Ctrl-C between them ends the call.
void warnNoStart(const ringpath::NoStartNotices& notices, bool oneProfile, bool periodsLast) {
  PyObject* category = pyhost::classes().noStart;
  const auto own = [&](std::size_t j) {
    if (PyErr_CheckSignals() != 0) pyhost::raiseInterrupted();
    char text[256];
    if (oneProfile)
      std::snprintf(text, sizeof text,
                    "No start of the profile is accepted; A and C hold the pass of the start tried last, k.");
    else if (periodsLast)
      std::snprintf(text, sizeof text,
                    "No start of profile %zu is accepted; A[%zu] and C[%zu] hold the pass of the start tried last, "
                    "k[%zu].",
                    j, j, j, j);
    else
      std::snprintf(text, sizeof text,
                    "No start of profile %zu is accepted; A[:, %zu] and C[:, %zu] hold the pass of the start tried "
                    "last, k[%zu].",
                    j, j, j, j);
    pyhost::warn(category, "ringpath", "noStart", text);
    return true;
  };
  const auto further = [&](std::size_t count, std::size_t total) {
    if (PyErr_CheckSignals() != 0) pyhost::raiseInterrupted();
    char text[512];
    // A column has no accepted start exactly when its last assets fail the
    // rule every accepted pass meets (ringpath::acceptedEnd).
    std::snprintf(text, sizeof text, "%zu further %s no accepted start (%zu in all); they are those with %s.", count,
                  count == 1 ? "profile has" : "profiles have", total,
                  periodsLast ? "~(A[:, -1] < 1e-6) | (A[:, -1] < -1e-9 * np.abs(Y).max(axis=1))"
                              : "~(A[-1] < 1e-6) | (A[-1] < -1e-9 * np.abs(Y).max(axis=0))");
    pyhost::warn(category, "ringpath", "noStart", text);
    return true;
  };
  ringpath::giveNoStart(notices, own, further);
}

bool signalled() { return PyErr_CheckSignals() != 0; }

// The profiles of flags noStart[0..p-1] that have no accepted start, as an int64 array (for a block of a
// split call, whose caller gives the notices of the whole call).
py::array noStartProfiles(const std::vector<char>& noStart) {
  std::size_t count = 0;
  for (char f : noStart) count += f != 0;
  const py::ssize_t shape[1] = {static_cast<py::ssize_t>(count)};
  py::array out = pyhost::newArray("ringpath", pyhost::kInt64, 1, shape, false);
  std::int64_t* at = pyhost::int64s(out);
  for (std::size_t j = 0; j < noStart.size(); ++j)
    if (noStart[j] != 0) *at++ = static_cast<std::int64_t>(j);
  return out;
}

py::object ringpathCall(py::handle Yobj, py::handle Robj, py::handle betaObj, py::handle sigmaObj,
                        py::handle threadsObj, py::handle axisObj, bool giveNotices) {
  const char* plugin = "ringpath";
  return pyhost::guarded(plugin, [&]() -> py::object {
    Input Y, R, beta, sigma;
    const bool periodsLast = readProfiles(Y, Yobj, axisObj, plugin);
    pyhost::read(R, Robj, Role::Number, Layout::Elements, plugin, "R");
    pyhost::read(beta, betaObj, Role::Number, Layout::Elements, plugin, "beta");
    pyhost::read(sigma, sigmaObj, Role::Number, Layout::Elements, plugin, "sigma");
    const unsigned threads = pyhost::threadCount(threadsObj, plugin);
    ringpath::Call call;
    raiseIf(plugin,
            ringpath::check(ringpath::Request{Y.view, R.view, beta.view, sigma.view}, pyhost::words(periodsLast), call),
            {&Y, &R, &beta, &sigma}, {"Y", "R", "beta", "sigma"});

    const std::size_t n = static_cast<std::size_t>(call.Y.n), p = call.Y.p;
    const bool oneProfile = Y.view.rank < 2;  // a 1-D (or 0-d) Y: 1-D results and a Python int k
    const py::ssize_t shapeA[2] = {static_cast<py::ssize_t>(n + 1), static_cast<py::ssize_t>(p)};
    const py::ssize_t shapeC[2] = {static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(p)};
    const py::ssize_t shapeK[1] = {static_cast<py::ssize_t>(p)};
    const int nd = oneProfile ? 1 : 2;
    py::array A = pyhost::newArray(plugin, pyhost::kFloat64, nd, shapeA, true);
    py::array C = pyhost::newArray(plugin, pyhost::kFloat64, nd, shapeC, true);
    py::array k = pyhost::noArray();
    std::int64_t kOne = 0;
    if (!oneProfile) k = pyhost::newArray(plugin, pyhost::kInt64, 1, shapeK, false);

    std::vector<char> noStart(p, 0);
    if (p > 0) {
      ringpath::Paths out;
      out.A = pyhost::doubles(A);
      out.C = pyhost::doubles(C);
      out.index.zeroBased = oneProfile ? &kOne : pyhost::int64s(k);
      out.noStart = noStart.data();
      pyhost::run(plugin, work(n, n, p), [&](common::Stop& stop) {
        const ringpath::Solver solver(call.Y.n, call.par);
        return solver.run(call.Y, out, stop, threads);
      });
    }
    py::object kOut = oneProfile ? py::object(py::int_(kOne)) : py::object(k);
    if (!giveNotices)
      return py::make_tuple(oriented(A, periodsLast), oriented(C, periodsLast), kOut, noStartProfiles(noStart));
    if (call.rowOfProfiles)
      pyhost::warn(pyhost::classes().rowVector, plugin, "rowVector",
                   common::rowOfProfilesWarning(pyhost::words(periodsLast)));
    if (call.patient) pyhost::warn(pyhost::classes().patient, plugin, "patient", ringpath::patientWarning());
    ringpath::NoStartNotices notices;
    common::Stop stop(signalled);
    if (!ringpath::collectNoStart(noStart.data(), p, &notices, stop)) pyhost::raiseInterrupted();
    warnNoStart(notices, oneProfile, periodsLast);
    return py::make_tuple(oriented(A, periodsLast), oriented(C, periodsLast), kOut);
  });
}

// The noStart warnings of a call split into blocks of profiles, given once
// by its caller: `profiles` are the 0-based numbers of the whole call's
// profiles without an accepted start, in order.
void warnNoStartOf(py::handle profiles, bool oneProfile, bool periodsLast) {
  py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> numbers =
      py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(profiles);
  if (!numbers) throw py::error_already_set();
  warnNoStart(ringpath::noStartNotices(numbers.data(), static_cast<std::size_t>(numbers.size())), oneProfile,
              periodsLast);
}

py::object ringsmoothCall(py::handle Yobj, py::handle Robj, py::handle threadsObj, py::handle axisObj,
                          bool giveNotices) {
  const char* plugin = "ringsmooth";
  return pyhost::guarded(plugin, [&]() -> py::object {
    Input Y, R;
    const bool periodsLast = readProfiles(Y, Yobj, axisObj, plugin);
    pyhost::read(R, Robj, Role::Number, Layout::Elements, plugin, "R");
    const unsigned threads = pyhost::threadCount(threadsObj, plugin);
    ringsmooth::Call call;
    raiseIf(plugin, ringsmooth::check(ringsmooth::Request{Y.view, R.view}, pyhost::words(periodsLast), call), {&Y, &R},
            {"Y", "R"});

    const std::size_t n = static_cast<std::size_t>(call.Y.n), p = call.Y.p;
    const bool oneProfile = Y.view.rank < 2;
    const py::ssize_t shapeA[2] = {static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(p)};
    const py::ssize_t shapeP[1] = {static_cast<py::ssize_t>(p)};
    py::array A = pyhost::newArray(plugin, pyhost::kFloat64, oneProfile ? 1 : 2, shapeA, true);
    py::array k = pyhost::noArray(), v = pyhost::noArray();
    std::int64_t kOne = 0;
    double vOne = 0.0;
    if (!oneProfile) {
      k = pyhost::newArray(plugin, pyhost::kInt64, 1, shapeP, false);
      v = pyhost::newArray(plugin, pyhost::kFloat64, 1, shapeP, false);
    }
    if (p > 0) {
      ringsmooth::Results out;
      out.A = pyhost::doubles(A);
      out.index.zeroBased = oneProfile ? &kOne : pyhost::int64s(k);
      out.v = oneProfile ? &vOne : pyhost::doubles(v);
      pyhost::run(plugin, work(n, p, 8), [&](common::Stop& stop) {
        const ringsmooth::Smoother smoother(call.Y.n, call.R);
        return smoother.run(call.Y, out, stop, threads);
      });
    }
    if (call.rowOfProfiles && giveNotices)
      pyhost::warn(pyhost::classes().rowVector, plugin, "rowVector",
                   common::rowOfProfilesWarning(pyhost::words(periodsLast)));
    if (oneProfile) return py::make_tuple(A, py::int_(kOne), py::float_(vOne));
    return py::make_tuple(oriented(A, periodsLast), k, v);
  });
}

py::object gridbracketCall(py::handle xObj, py::handle gridObj, py::handle threadsObj) {
  const char* plugin = "gridbracket";
  return pyhost::guarded(plugin, [&]() -> py::object {
    Input x, grid;
    pyhost::read(x, xObj, Role::Doubles, Layout::Elements, plugin, "x");
    pyhost::read(grid, gridObj, Role::Doubles, Layout::Elements, plugin, "grid");
    const unsigned threads = pyhost::threadCount(threadsObj, plugin);
    gridbracket::Call call;
    raiseIf(plugin, gridbracket::check(gridbracket::Request{x.view, grid.view}, pyhost::words(), call), {&x, &grid},
            {"x", "grid"});

    // Results of x's own shape, in its C order (the order x was read in); a
    // 0-d x gives Python numbers.
    const bool scalar = x.view.rank == 0;
    py::array idx = pyhost::noArray(), w = pyhost::noArray();
    std::int64_t idxOne = 0;
    double wOne = 0.0;
    gridbracket::Brackets out;
    if (scalar) {
      out.index.zeroBased = &idxOne;
      out.w = &wOne;
    } else {
      py::ssize_t shape[pyhost::kMaxRank];
      for (std::size_t d = 0; d < x.view.rank; ++d) shape[d] = static_cast<py::ssize_t>(x.extents[d]);
      const int nd = static_cast<int>(x.view.rank);
      idx = pyhost::newArray(plugin, pyhost::kInt64, nd, shape, false);
      w = pyhost::newArray(plugin, pyhost::kFloat64, nd, shape, false);
      out.index.zeroBased = pyhost::int64s(idx);
      out.w = pyhost::doubles(w);
    }
    // An unordered grid is scanned point by point: up to m points a query.
    pyhost::run(plugin, work(call.x.n, static_cast<std::size_t>(call.grid.m)),
                [&](common::Stop& stop) { return gridbracket::run(call.x, call.grid, out, stop, threads); });
    if (scalar) return py::make_tuple(py::int_(idxOne), py::float_(wOne));
    return py::make_tuple(idx, w);
  });
}

py::object focbisectCall(py::handle loObj, py::handle hiObj, py::handle heldObj, py::handle CnextObj,
                         py::handle gridObj, py::handle stateObj, py::handle PObj, py::handle cashObj,
                         py::handle betaObj, py::handle rObj, py::handle sigmaObj, py::handle threadsObj,
                         bool giveNotices) {
  const char* plugin = "focbisect";
  return pyhost::guarded(plugin, [&]() -> py::object {
    using namespace focbisect;
    pyhost::Input lo, hi, held, Cnext, grid, state, P, cash, beta, r, sigma;
    pyhost::read(lo, loObj, Role::Doubles, Layout::Elements, plugin, "lo", pyhost::kMaxRank, "", contract::kMaxCount);
    pyhost::read(hi, hiObj, Role::Doubles, Layout::Elements, plugin, "hi", pyhost::kMaxRank, "", contract::kMaxCount);
    pyhost::read(held, heldObj, Role::Flags, Layout::Elements, plugin, "held", pyhost::kMaxRank, "",
                 contract::kMaxCount);
    pyhost::read(Cnext, CnextObj, Role::Doubles, Layout::Columns, plugin, "Cnext", 2, "(ns, m)");
    pyhost::read(grid, gridObj, Role::Doubles, Layout::Elements, plugin, "grid");
    pyhost::read(state, stateObj, Role::Doubles, Layout::Elements, plugin, "state", pyhost::kMaxRank, "",
                 contract::kMaxCount);
    pyhost::read(P, PObj, Role::Doubles, Layout::Columns, plugin, "P", 2, "(ns, ns)");
    pyhost::read(cash, cashObj, Role::Doubles, Layout::Elements, plugin, "cash", pyhost::kMaxRank, "",
                 contract::kMaxCount);
    pyhost::read(beta, betaObj, Role::Number, Layout::Elements, plugin, "beta");
    pyhost::read(r, rObj, Role::Number, Layout::Elements, plugin, "r");
    pyhost::read(sigma, sigmaObj, Role::Number, Layout::Elements, plugin, "sigma");
    const unsigned threads = pyhost::threadCount(threadsObj, plugin);
    // The economy's numbers come by keyword, after the arrays.
    int slot = IN_ARRAYS;
    for (const auto& number :
         {std::make_pair(&beta, "beta"), std::make_pair(&r, "r"), std::make_pair(&sigma, "sigma")}) {
      if (auto refused = contract::requireScalar(number.first->view, number.second, slot++, pyhost::words()))
        pyhost::raise(plugin, refused);
    }

    Request request{lo.view, hi.view, held.view, Cnext.view, grid.view, state.view, P.view, cash.view};
    // ns is P's side when P is square, else Cnext's rows; m is the grid's
    // size. So a Cnext of shape (m, ns) is seen to be transposed, and a P of
    // the wrong shape is what the refusal names.
    const bool squareP = P.view.rank == 2 && P.view.rows == P.view.cols;
    const bool useCnext = !squareP && Cnext.view.rank == 2;
    request.ns = useCnext ? Cnext.view.rows : P.view.rows;
    request.nsFrom = useCnext ? "Cnext.shape[0]" : "P.shape[0]";
    request.m = grid.view.count;
    request.mFrom = "grid.size";
    request.sizesFrom = useCnext ? "Cnext.shape[0] and grid.size" : "P.shape[0] and grid.size";
    request.CnextAsVector = false;
    request.beta = beta.view.doubles()[0];
    request.r = r.view.doubles()[0];
    request.sigma = sigma.view.doubles()[0];

    Call call;
    raiseIf(plugin, check(request, pyhost::words(), call),
            {&lo, &hi, &held, &Cnext, &grid, &state, &P, &cash, &beta, &r, &sigma},
            {"lo", "hi", "held", "Cnext", "grid", "state", "P", "cash", "beta", "r", "sigma"});
    if (call.grossRate && giveNotices)
      pyhost::warn(pyhost::classes().grossRate, plugin, "grossRate", grossRateWarning("r", request.r, pyhost::words()));

    const py::ssize_t shape[1] = {static_cast<py::ssize_t>(call.agents.n)};
    py::array c = pyhost::newArray(plugin, pyhost::kFloat64, 1, shape, false);
    py::array resid = pyhost::newArray(plugin, pyhost::kFloat64, 1, shape, false);
    if (call.agents.n > 0) {
      Results out;
      out.c = pyhost::doubles(c);
      out.resid = pyhost::doubles(resid);
      // Up to 100 steps an agent, each over the states and (unordered grid) the grid points.
      pyhost::run(plugin, work(call.agents.n, 100, static_cast<std::size_t>(call.economy.ns + call.economy.m)),
                  [&](common::Stop& stop) {
                    const Solver solver(call.economy);
                    return solver.run(call.agents, out, stop, threads);
                  });
    }
    return py::make_tuple(c, resid);
  });
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of ringtools; call the functions of the ringtools package instead.";
  pyhost::mainThread() = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  // A process forked from another thread (a pool's handler thread, a
  // library that forks) has that thread as its main one, where Python
  // delivers its signals from then on.
  py::module_::import("os").attr("register_at_fork")(
      py::arg("after_in_child") = py::cpp_function([] { pyhost::mainThread() = PyThread_get_thread_ident(); }));
  pyhost::registerClasses();
  m.def("ringpath", &ringpathCall, py::arg("Y"), py::arg("R"), py::arg("beta"), py::arg("sigma"), py::arg("threads"),
        py::arg("axis"), py::arg("notices"));
  m.def("ringsmooth", &ringsmoothCall, py::arg("Y"), py::arg("R"), py::arg("threads"), py::arg("axis"),
        py::arg("notices"));
  m.def("focbisect", &focbisectCall, py::arg("lo"), py::arg("hi"), py::arg("held"), py::arg("Cnext"), py::arg("grid"),
        py::arg("state"), py::arg("P"), py::arg("cash"), py::arg("beta"), py::arg("r"), py::arg("sigma"),
        py::arg("threads"), py::arg("notices"));
  // For ringtools.dask: the notices of a split call, given once by its caller, and an argument read as the
  // functions read it (refusing masks and ragged sequences).
  m.def("warn_no_start", &warnNoStartOf, py::arg("profiles"), py::arg("one_profile"), py::arg("periods_last"));
  m.def(
      "as_array", [](py::handle a, const char* plugin, const char* name) { return pyhost::asArray(a, plugin, name); },
      py::arg("a"), py::arg("plugin"), py::arg("name"));
  m.def("gridbracket", &gridbracketCall, py::arg("x"), py::arg("grid"), py::arg("threads"));
}
