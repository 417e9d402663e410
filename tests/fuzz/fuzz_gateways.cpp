// libFuzzer target: turns its input bytes into a call of one of the four
// gateways through the stand-in host, with any number of inputs and results,
// any class, storage, shape and values: mostly calls of the plug-in's own
// shape (rings of up to 1500 periods, grids of hundreds of points, thousands
// of agents or query points, sorted or not) with one part or another wrong,
// now and then anything at all, and now and then Ctrl-C during the call (in
// any case after fuzz::workCap polls, which bounds every call's time).
// Each call runs in the serial and in the threaded build, which must agree.
// A crash, a sanitizer report, a read past an input's data (the stand-in
// sizes every buffer exactly), a refusal without a known "plugin:reason"
// identifier, a result created before a refusal, an unassigned requested
// result, a leaked array or a disagreement is a failure.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "harness.hpp"

namespace {

using fuzz::Bytes;
using standin::Array;

const std::size_t kHuge = std::size_t{1} << 31;  // one past the largest count the kernels take

// Any array at all: every class and storage, sizes up to a few thousand
// elements, or an empty array with a dimension past the size limit.
Array anyArray(Bytes& b) {
  static const std::size_t extents[] = {0, 1, 1, 1, 2, 2, 3, 4, 5, 7, 12, 13, 40, 101, 1001};
  if (b.chance(8)) {
    const std::size_t big = b.chance(128) ? kHuge : kHuge - 1;
    return b.chance(128) ? standin::ndDoubles({0, big}) : standin::ndDoubles({big, 0});
  }
  std::size_t m = b.from(extents), n = b.from(extents);
  if (m * n > 4096) n = 4096 / m;
  const int kind = b.chance(128) ? fuzz::K_DOUBLE : static_cast<int>(b.pick(fuzz::K_KINDS));
  const std::size_t extra = kind == fuzz::K_ND_DOUBLE ? 1 + b.pick(3) : 1;
  const std::vector<double> v = fuzz::fill(b, m * n, [&] { return fuzz::anyValue(b); });
  return fuzz::build(kind, m, n, v, extra);
}

// A number for a scalar input: mostly one of the model's, now and then anything.
template <std::size_t N>
Array scalarInput(Bytes& b, const double (&usual)[N]) {
  if (b.chance(16)) return anyArray(b);
  const double v = b.chance(220) ? b.from(usual) : fuzz::anyValue(b);
  if (b.chance(8)) return standin::row({v, fuzz::anyValue(b)});  // only the first element counts
  return standin::scalar(v);
}

// Values for a vector or matrix input of a valid call's shape, and its class.
Array shaped(Bytes& b, std::size_t m, std::size_t n, const std::vector<double>& v) {
  if (b.chance(240)) return standin::doubles(m, n, v);
  return fuzz::build(static_cast<int>(b.pick(fuzz::K_KINDS)), m, n, v);
}

// N elements as a row, a column, or (now and then) another shape or count.
Array vectorOf(Bytes& b, const std::vector<double>& v) {
  const std::size_t n = v.size();
  switch (b.byte() % 16) {
    case 0:
      return shaped(b, 2, n / 2, v);  // a matrix (or too few elements)
    case 1: {
      std::vector<double> w = v;
      w.push_back(1.0);  // one element too many
      return shaped(b, 1, w.size(), w);
    }
    case 2:
      return shaped(b, 1, n == 0 ? 0 : n - 1, v);  // one too few
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return shaped(b, n, 1, v);
    default:
      return shaped(b, 1, n, v);
  }
}

double income(Bytes& b) {
  static const double incomes[] = {0, 0, 0.5, 1, 1.25, 2, 3, 4, 0.6, 0.8, -0.5, 10};
  return b.chance(250) ? b.from(incomes) : fuzz::anyValue(b);
}

// Ring sizes on both sides of each change of method: recomputed sums every 50
// and 70 periods, the four-lane search from 100, the term caps at 700 and 1000.
std::size_t ringSize(Bytes& b) {
  static const std::size_t sizes[] = {0,  1,  2,  3,  4,  5,  6,  7,   10,  11,  12, 13,
                                      49, 50, 51, 69, 70, 71, 99, 100, 101, 149, 150};
  static const std::size_t longSizes[] = {151, 699, 700, 701, 999, 1000, 1001, 1499, 1500};
  return b.chance(24) ? b.from(longSizes) : b.from(sizes);
}

// Profiles per call, fewer on long rings (a pass costs about n^2, a start
// search up to n passes), yet enough for the threaded build to split them.
std::size_t profileCount(Bytes& b, std::size_t most) {
  static const std::size_t counts[] = {0, 1, 1, 1, 2, 2, 3, 5, 12, 24, 40};
  std::size_t p = b.from(counts);
  return std::min(p, most);
}

std::vector<Array> ringpathCall(Bytes& b) {
  const std::size_t n = ringSize(b);
  const std::size_t p = profileCount(b, n <= 16 ? 40 : n <= 120 ? 24 : n <= 160 ? 12 : n < 699 ? 2 : 1);
  const std::vector<double> Y = fuzz::fill(b, n * p, [&] { return income(b); });
  static const double Rs[] = {1.05, 1.001, 1.04, 1.0, 1.02, 0.98, 1.0001, 1.5, 0.5};
  static const double betas[] = {0.9, 0.985, 1.0, 0.999, 0.97, 0.5, 1.2};
  static const double sigmas[] = {2, 1, 0.5, 3, 5, 0.1};
  std::vector<Array> in;
  in.push_back(shaped(b, n, p, Y));
  in.push_back(scalarInput(b, Rs));
  in.push_back(scalarInput(b, betas));
  in.push_back(scalarInput(b, sigmas));
  return in;
}

std::vector<Array> ringsmoothCall(Bytes& b) {
  const std::size_t n = ringSize(b);
  const std::size_t p = profileCount(b, 40);
  const std::vector<double> Y = fuzz::fill(b, n * p, [&] { return income(b); });
  static const double Rs[] = {1.05, 1.001, 1.04, 1.0, 1.5, 0.5, 1.0000001, 1e10, fuzz::kInf, fuzz::kNaN};
  std::vector<Array> in;
  in.push_back(shaped(b, n, p, Y));
  in.push_back(scalarInput(b, Rs));
  return in;
}

std::vector<Array> focbisectCall(Bytes& b) {
  static const std::size_t agentCounts[] = {0, 1, 2, 3, 5, 17, 100};
  static const std::size_t crowds[] = {513, 1100, 2500};
  static const std::size_t gridSizes[] = {2, 3, 5, 16, 17, 18, 40, 300};
  const std::size_t agents = b.chance(8) ? b.from(crowds) : b.from(agentCounts), ns = 1 + b.pick(4),
                    m = b.from(gridSizes);
  auto agentValues = [&](double base, double scale) {
    return fuzz::fill(b, agents, [&] { return b.chance(250) ? base + b.byte() * scale : fuzz::anyValue(b); });
  };
  std::vector<Array> in;
  in.push_back(vectorOf(b, agentValues(0.01, 1 / 256.0)));  // lo
  in.push_back(vectorOf(b, agentValues(0.5, 1 / 64.0)));    // hi
  // held: by value in its own class (NaN, Inf, fractions, negative numbers).
  static const double flags[] = {0, 0, 0, 1, -1, 0.5, 0.4, -0.5, 200, fuzz::kNaN, fuzz::kInf, -fuzz::kInf, 1e-300};
  const std::vector<double> held = fuzz::fill(b, agents, [&] { return b.from(flags); });
  const int heldKind = b.chance(96) ? fuzz::K_LOGICAL : static_cast<int>(b.pick(fuzz::K_KINDS));
  in.push_back(b.chance(16) ? vectorOf(b, held) : fuzz::build(heldKind, 1, agents, held));
  std::vector<double> table =
      fuzz::fill(b, ns * m, [&] { return b.chance(250) ? 0.2 + b.byte() / 100.0 : fuzz::anyValue(b); });
  in.push_back(b.chance(16) ? shaped(b, 1, ns * m, table) : shaped(b, ns, m, table));  // Cnext
  in.push_back(vectorOf(b, fuzz::ramp(b, m)));                                         // grid
  const std::vector<double> state = fuzz::fill(b, agents, [&] {
    return b.chance(240) ? 1.0 + static_cast<double>(b.pick(ns)) : (b.chance(128) ? 1.5 : fuzz::anyValue(b));
  });
  in.push_back(vectorOf(b, state));
  std::vector<double> P(ns * ns);
  for (double& x : P) x = b.byte() / 255.0;
  in.push_back(shaped(b, ns, ns, P));
  in.push_back(vectorOf(b, agentValues(0.0, 1 / 32.0)));  // cash
  std::vector<double> par = {static_cast<double>(ns), static_cast<double>(m), 0.95, 0.04, 2.0};
  if (b.chance(32)) par[b.pick(5)] = fuzz::anyValue(b);
  if (b.chance(16)) par.push_back(fuzz::anyValue(b));
  in.push_back(shaped(b, 1, par.size(), par));
  return in;
}

std::vector<Array> gridbracketCall(Bytes& b) {
  static const std::size_t queryCounts[] = {0, 1, 2, 3, 17, 100, 1000, 40000};
  static const std::size_t gridSizes[] = {0, 1, 2, 3, 16, 17, 100, 300};
  const std::size_t N = b.from(queryCounts);
  std::size_t m = b.from(gridSizes);
  if (N * m > 2000000) m = 17;  // an unordered grid is scanned for every query
  const std::vector<double> x = b.chance(128) ? fuzz::ramp(b, N) : fuzz::fill(b, N, [&] { return fuzz::anyValue(b); });
  std::vector<Array> in;
  in.push_back(vectorOf(b, x));
  in.push_back(vectorOf(b, fuzz::ramp(b, m)));
  return in;
}

std::vector<Array> pluginCall(int plugin, Bytes& b) {
  switch (plugin) {
    case fuzz::RINGPATH:
      return ringpathCall(b);
    case fuzz::RINGSMOOTH:
      return ringsmoothCall(b);
    case fuzz::FOCBISECT:
      return focbisectCall(b);
    default:
      return gridbracketCall(b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes b(data, size);
  const int plugin = static_cast<int>(b.pick(fuzz::PLUGINS));
  const fuzz::Entry& e = fuzz::entry(plugin);
  const int nlhs = static_cast<int>(b.pick(5));
  long interruptAt = b.chance(16) ? 1 + b.byte() : fuzz::kWorkCapPolls;
  const long before = standin::liveArrays();
  {
    std::vector<Array> inputs;
    if (b.chance(200)) {
      inputs = pluginCall(plugin, b);
      if (b.chance(24)) inputs[b.pick(inputs.size())] = anyArray(b);  // one input anything at all
      if (b.chance(8)) inputs.resize(b.pick(12));                     // too few or too many (empty arrays added)
      for (Array& a : inputs)
        if (!a) a = standin::doubles(0, 0);
    } else {
      const int nrhs = static_cast<int>(b.pick(12));
      for (int i = 0; i < nrhs; ++i) inputs.push_back(anyArray(b));
    }
    std::vector<const mxArray*> in;
    for (const Array& a : inputs) in.push_back(a.get());
    interruptAt = std::min(interruptAt, fuzz::workCap(plugin, in));

    standin::interruptAfter(interruptAt);
    const standin::Outcome serial = standin::call(e.serial, nlhs, in);
    fuzz::checkOutcome(e.name, nlhs, serial);
    standin::interruptAfter(interruptAt);
    const standin::Outcome threaded = standin::call(e.threaded, nlhs, in);
    fuzz::checkOutcome(e.name, nlhs, threaded);
    const std::string interrupted = std::string(e.name) + ":interrupted";
    for (const standin::Outcome* o : {&serial, &threaded})
      if (o->id == interrupted && o->interruptPolls < interruptAt)
        fuzz::failure(e.name, "refused as interrupted before Ctrl-C");
    if (serial.id != interrupted && threaded.id != interrupted) {
      const std::string d = fuzz::difference(serial, threaded);
      if (!d.empty()) fuzz::failure(e.name, "serial and threaded builds differ: " + d);
    }
  }
  if (standin::liveArrays() != before) fuzz::failure(e.name, "an array created and never handed back");
  return 0;
}
