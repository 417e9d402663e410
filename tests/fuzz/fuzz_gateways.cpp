// libFuzzer target: turns its input bytes into a call of one of the four
// gateways through the stand-in host, with any number of inputs and results,
// any class, shape and values. A clean error is a pass; a crash, a sanitizer
// report, a read past an input's data (the stand-in sizes every buffer
// exactly), a result created before a refusal, an unassigned requested result
// or a leaked array is a failure.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "gateways.hpp"
#include "standin.hpp"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  std::uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : byte() % n; }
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

double value(Bytes& b) {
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
                                   2147483648.0,
                                   2147483647.0,
                                   -2147483648.0,
                                   4294967296.0,
                                   5.9,
                                   1.0001,
                                   0.9999,
                                   1e-6,
                                   1.5,
                                   12,
                                   700,
                                   1000};
  const std::uint8_t k = b.byte();
  const std::size_t n = sizeof palette / sizeof palette[0];
  if (k < n) return palette[k];
  if (k < 200) return (k - n) / 16.0;  // small positive values, the model's usual range
  if (k < 250) return -static_cast<double>(k - 200) / 8.0;
  return b.raw();
}

std::size_t extent(Bytes& b) {
  static const std::size_t sizes[] = {0, 1, 1, 1, 2, 2, 3, 4, 5, 6, 7, 12, 13, 40};
  return sizes[b.pick(sizeof sizes / sizeof sizes[0])];
}

standin::Array array(Bytes& b) {
  const std::size_t m = extent(b), n = extent(b);
  const std::uint8_t kind = b.byte();
  std::vector<double> v(m * n);
  auto fill = [&] {
    for (double& x : v) x = value(b);
  };
  if (kind < 170) {
    fill();
    return standin::doubles(m, n, v);
  }
  static const mxClassID numericClasses[] = {mxSINGLE_CLASS, mxINT8_CLASS,   mxUINT8_CLASS,
                                             mxINT16_CLASS,  mxUINT16_CLASS, mxINT32_CLASS,
                                             mxUINT32_CLASS, mxINT64_CLASS,  mxUINT64_CLASS};
  switch (kind % 8) {
    case 0:
    case 1: {
      for (double& x : v) x = static_cast<double>(static_cast<int>(b.byte()) - 100);
      return standin::numeric(numericClasses[b.pick(9)], m, n, v);
    }
    case 2: {
      std::vector<bool> flags(m * n);
      for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = b.byte() & 1;
      return standin::logicals(m, n, flags);
    }
    case 3:
      return standin::text(n == 0 ? "" : "abc");
    case 4:
      return standin::complexDoubles(m, n);
    case 5:
      return standin::sparseDoubles(m, n, b.pick(3));
    case 6:
      return standin::cells(m, n);
    default:
      return standin::ndDoubles({m, n, 1 + b.pick(3)});
  }
}

// A call of the right shape for focbisect, so that the economy's own checks
// (sizes from par, states, flags) are explored and not only the class checks.
std::vector<standin::Array> focbisectCall(Bytes& b) {
  const std::size_t agents = b.pick(6), ns = 1 + b.pick(3), m = 2 + b.pick(5);
  std::vector<standin::Array> in;
  auto vec = [&](std::size_t k, auto gen) {
    std::vector<double> v(k);
    for (double& x : v) x = gen();
    return b.byte() & 1 ? standin::row(v) : standin::column(v);
  };
  in.push_back(vec(agents, [&] { return 0.01 + b.byte() / 256.0; }));
  in.push_back(vec(agents, [&] { return 0.5 + b.byte() / 64.0; }));
  if (b.byte() & 1) {
    std::vector<bool> f(agents);
    for (std::size_t i = 0; i < agents; ++i) f[i] = b.byte() < 60;
    in.push_back(standin::logicals(1, agents, f));
  } else {
    in.push_back(array(b));
  }
  std::vector<double> table(ns * m), grid(m), P(ns * ns);
  for (double& x : table) x = 0.2 + b.byte() / 100.0;
  for (std::size_t l = 0; l < m; ++l) grid[l] = static_cast<double>(l) * 0.5;
  for (double& x : P) x = b.byte() / 255.0;
  in.push_back(standin::doubles(ns, m, table));
  in.push_back(standin::row(grid));
  in.push_back(vec(agents, [&] { return b.byte() < 230 ? 1.0 + b.pick(ns) : value(b); }));
  in.push_back(standin::doubles(ns, ns, P));
  in.push_back(vec(agents, [&] { return b.byte() / 64.0; }));
  in.push_back(standin::row({b.byte() < 200 ? double(ns) : value(b), b.byte() < 200 ? double(m) : value(b), 0.95, 0.04,
                             b.byte() < 200 ? 2.0 : value(b)}));
  // Now and then one input is replaced by anything at all.
  if (b.byte() < 64) in[b.pick(in.size())] = array(b);
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes b(data, size);
  static const standin::MexGateway gateways[] = {mexFunction_ringpath, mexFunction_ringsmooth, mexFunction_focbisect,
                                                 mexFunction_gridbracket};
  static const int inputCounts[] = {4, 2, 9, 2};
  const std::size_t g = b.pick(4);
  const int nlhs = static_cast<int>(b.pick(5));
  const long before = standin::liveArrays();
  {
    std::vector<standin::Array> inputs;
    if (g == 2 && b.byte() < 160) {
      inputs = focbisectCall(b);
    } else {
      const int nrhs = b.byte() < 220 ? inputCounts[g] : static_cast<int>(b.pick(12));
      for (int i = 0; i < nrhs; ++i) inputs.push_back(array(b));
    }
    std::vector<const mxArray*> in;
    for (const auto& a : inputs) in.push_back(a.get());
    standin::Outcome out = standin::call(gateways[g], nlhs, in);
    if (out.offThreadHostCall) std::abort();
    if (out.failed && out.arraysAliveAtError != 0) std::abort();  // refused after creating results
    if (!out.failed)
      for (int s = 0; s < nlhs; ++s)
        if (out.result(s) == nullptr) std::abort();  // a requested result left unassigned
  }
  if (standin::liveArrays() != before) std::abort();  // an array created and never handed back
  return 0;
}
