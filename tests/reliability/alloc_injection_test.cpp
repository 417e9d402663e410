// Allocation failures: operator new and new[] are replaced so that, once
// armed, the k-th allocation of a call throws std::bad_alloc (the nothrow
// forms return null). Each call below runs once unarmed to count its
// allocations, then once for every k (on whichever thread the k-th comes:
// the threaded gateways allocate on their workers too). Every run must end
// either refused with "<plugin>:outOfMemory", nothing assigned and nothing
// created, or with exactly the unarmed results and warnings; never abort, and
// never leave an array alive. Allocations the stand-in makes to record an
// error, a warning or printed text are not failed: MATLAB's never fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gateways.hpp"
#include "same_bits.hpp"
#include "standin.hpp"

namespace {

std::atomic<bool> g_armed{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_failAt{0};  // 0: count only
std::atomic<bool> g_injected{false};

// Whether this allocation is the one to fail.
bool failNow() {
  if (!g_armed.load(std::memory_order_relaxed) || standin::reportingMessage()) return false;
  const long n = g_allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n != g_failAt.load(std::memory_order_relaxed)) return false;
  g_injected.store(true, std::memory_order_relaxed);
  return true;
}

void* allocate(std::size_t size) {
  if (failNow()) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocateNothrow(std::size_t size) noexcept {
  if (failNow()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  if (failNow()) throw std::bad_alloc();
  const std::size_t a = static_cast<std::size_t>(align);
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateNothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateNothrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// The aligned forms too, so that no sanitizer's own set is linked beside these.
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, a);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, a);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using standin::Array;

// The gateway under test, armed for exactly the time of its own body.
standin::MexGateway g_gateway = nullptr;
void armedGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  g_allocations.store(0);
  g_injected.store(false);
  g_armed.store(true);
  try {
    g_gateway(nlhs, plhs, nrhs, prhs);
  } catch (...) {
    g_armed.store(false);
    throw;
  }
  g_armed.store(false);
}

using testbits::sameBits;

// "" when both outcomes are the same: refusal, warnings, printed text, result sizes and bits.
std::string difference(const standin::Outcome& a, const standin::Outcome& b) {
  if (a.failed != b.failed || a.id != b.id) return "refused as " + a.id + ", unarmed as " + b.id;
  if (a.printed != b.printed) return "printed text differs";
  if (a.warnings.size() != b.warnings.size()) return "warning count differs";
  for (std::size_t i = 0; i < a.warnings.size(); ++i)
    if (a.warnings[i].id != b.warnings[i].id || a.warnings[i].message != b.warnings[i].message)
      return "warning " + std::to_string(i + 1) + " differs";
  for (std::size_t s = 0; s < a.results.size(); ++s) {
    const mxArray* x = a.results[s].get();
    const mxArray* y = b.results[s].get();
    if ((x == nullptr) != (y == nullptr)) return "result " + std::to_string(s + 1) + " assigned in one call only";
    if (x == nullptr) continue;
    if (mxGetM(x) != mxGetM(y) || mxGetN(x) != mxGetN(y)) return "result " + std::to_string(s + 1) + " size differs";
    const std::vector<double> u = standin::values(x), v = standin::values(y);
    for (std::size_t i = 0; i < u.size(); ++i)
      if (!sameBits(u[i], v[i])) return "result " + std::to_string(s + 1) + " element " + std::to_string(i + 1);
  }
  return "";
}

struct Case {
  const char* name;
  const char* plugin;
  standin::MexGateway serial, threaded;
  int nlhs;
  std::vector<Array> (*inputs)();
};

std::vector<double> incomes(std::size_t n, std::size_t p) {
  std::vector<double> Y(n * p);
  for (std::size_t i = 0; i < Y.size(); ++i) Y[i] = 0.5 + static_cast<double>((i * 7919) % 13) / 4.0;
  return Y;
}

// ringpath(Y, R, beta, sigma)'s inputs.
std::vector<Array> ringpathCall(Array Y, double R, double beta, double sigma) {
  std::vector<Array> in;
  in.push_back(std::move(Y));
  in.push_back(standin::scalar(R));
  in.push_back(standin::scalar(beta));
  in.push_back(standin::scalar(sigma));
  return in;
}
std::vector<Array> ringpathSmall() {
  std::vector<double> Y = incomes(12, 3);
  Y[12 * 2 + 3] = std::nan("");  // a profile with no accepted start: the warning path
  return ringpathCall(standin::doubles(12, 3, Y), 1.05, 0.9, 2);
}
std::vector<Array> ringpathWide() { return ringpathCall(standin::doubles(120, 24, incomes(120, 24)), 1.02, 0.97, 2); }
std::vector<Array> ringsmoothSmall() {
  std::vector<Array> in;
  in.push_back(standin::doubles(5, 2, incomes(5, 2)));
  in.push_back(standin::scalar(1.05));
  return in;
}
std::vector<Array> ringsmoothWide() {
  std::vector<Array> in;
  in.push_back(standin::doubles(1001, 40, incomes(1001, 40)));
  in.push_back(standin::scalar(1.01));
  return in;
}
std::vector<Array> focbisectAgents(std::size_t agents, std::size_t m) {
  const std::size_t ns = 2;
  std::vector<double> lo(agents, 0.01), hi(agents), state(agents), cash(agents), grid(m), Cnext(ns * m);
  std::vector<bool> held(agents);
  for (std::size_t i = 0; i < agents; ++i) {
    hi[i] = 1 + static_cast<double>(i % 7) / 8;
    state[i] = 1 + static_cast<double>(i % ns);
    cash[i] = 1.5 + static_cast<double>(i % 5) / 4;
    held[i] = i % 9 == 4;
  }
  for (std::size_t l = 0; l < m; ++l) grid[l] = 0.25 * static_cast<double>(l);
  for (std::size_t k = 0; k < Cnext.size(); ++k) Cnext[k] = 0.3 + static_cast<double>(k) / 10;
  std::vector<Array> in;
  in.push_back(standin::row(lo));
  in.push_back(standin::row(hi));
  in.push_back(standin::logicals(1, agents, held));
  in.push_back(standin::doubles(ns, m, Cnext));
  in.push_back(standin::row(grid));
  in.push_back(standin::row(state));
  in.push_back(standin::doubles(ns, ns, {0.9, 0.2, 0.1, 0.8}));
  in.push_back(standin::row(cash));
  in.push_back(standin::row({double(ns), double(m), 0.95, 0.04, 2}));
  return in;
}
std::vector<Array> focbisectSmall() { return focbisectAgents(3, 5); }
std::vector<Array> focbisectCrowd() { return focbisectAgents(2100, 40); }
std::vector<Array> gridbracketQueries(std::size_t n, std::size_t m) {
  std::vector<double> x(n), grid(m);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>((i * 37) % 101) / 10 - 1;
  for (std::size_t l = 0; l < m; ++l) grid[l] = 0.5 * static_cast<double>(l);
  std::vector<Array> in;
  in.push_back(standin::row(x));
  in.push_back(standin::row(grid));
  return in;
}
std::vector<Array> gridbracketSmall() { return gridbracketQueries(5, 4); }
std::vector<Array> gridbracketMany() { return gridbracketQueries(70000, 17); }

const Case kCases[] = {
    {"ringpath, three profiles, one without a start", "ringpath", mexFunction_ringpath, mexFunction_ringpath_threads, 3,
     ringpathSmall},
    {"ringpath, 24 profiles of 120 periods", "ringpath", mexFunction_ringpath, mexFunction_ringpath_threads, 3,
     ringpathWide},
    {"ringsmooth, two profiles", "ringsmooth", mexFunction_ringsmooth, mexFunction_ringsmooth_threads, 3,
     ringsmoothSmall},
    {"ringsmooth, 40 profiles of 1001 periods", "ringsmooth", mexFunction_ringsmooth, mexFunction_ringsmooth_threads, 3,
     ringsmoothWide},
    {"focbisect, three agents", "focbisect", mexFunction_focbisect, mexFunction_focbisect_threads, 2, focbisectSmall},
    {"focbisect, 2100 agents on 40 points", "focbisect", mexFunction_focbisect, mexFunction_focbisect_threads, 2,
     focbisectCrowd},
    {"gridbracket, five queries", "gridbracket", mexFunction_gridbracket, mexFunction_gridbracket_threads, 2,
     gridbracketSmall},
    {"gridbracket, 70000 queries", "gridbracket", mexFunction_gridbracket, mexFunction_gridbracket_threads, 2,
     gridbracketMany},
};

void failEveryAllocation(const Case& c, standin::MexGateway gateway, const char* build) {
  SCOPED_TRACE(std::string(c.name) + ", " + build + " build");
  const std::vector<Array> inputs = c.inputs();
  std::vector<const mxArray*> in;
  for (const Array& a : inputs) in.push_back(a.get());
  g_gateway = gateway;

  g_failAt.store(0);
  const standin::Outcome unarmed = standin::call(armedGateway, c.nlhs, in);
  const long allocations = g_allocations.load();
  ASSERT_FALSE(unarmed.failed) << unarmed.id << ": " << unarmed.message;
  ASSERT_GT(allocations, 0);
  const long live = standin::liveArrays();  // the inputs and the unarmed results

  const std::string outOfMemory = std::string(c.plugin) + ":outOfMemory";
  long refused = 0;
  // A threaded call may allocate a little more or less from one run to the next.
  for (long k = 1; k <= allocations + 8; ++k) {
    g_failAt.store(k);
    {
      standin::Outcome out;
      try {
        out = standin::call(armedGateway, c.nlhs, in);
      } catch (const std::exception& e) {
        FAIL() << "allocation " << k << ": " << e.what() << " escaped the gateway";
      }
      if (out.failed) {
        ++refused;
        EXPECT_EQ(out.id, outOfMemory) << "allocation " << k << ": " << out.message;
        EXPECT_EQ(out.arraysAliveAtError, 0) << "allocation " << k;
        EXPECT_TRUE(out.warnings.empty()) << "allocation " << k;
      } else {
        const std::string d = difference(out, unarmed);
        EXPECT_EQ(d, "") << "allocation " << k << (g_injected.load() ? " failed" : " never came");
      }
    }
    ASSERT_EQ(standin::liveArrays(), live) << "allocation " << k << " left arrays alive";
  }
  g_failAt.store(0);
  // The first allocation of a call is its own (a view, a result or scratch): failing it must refuse the call.
  EXPECT_GT(refused, 0);
}

// A case is printed by its name, not as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AllocationFailures : public ::testing::TestWithParam<Case> {};

TEST_P(AllocationFailures, EveryAllocationOfTheCallMayFailSerial) {
  failEveryAllocation(GetParam(), GetParam().serial, "serial");
}
TEST_P(AllocationFailures, EveryAllocationOfTheCallMayFailThreaded) {
  failEveryAllocation(GetParam(), GetParam().threaded, "threaded");
}

// "ringpath, three profiles, one without a start" -> "ringpath_three_profiles_one_without_a_start".
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    const bool word = std::isalnum(static_cast<unsigned char>(*p)) != 0;
    if (word)
      name += *p;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Calls, AllocationFailures, ::testing::ValuesIn(kCases), caseName);

// Results are created without a fill (the stand-in's bytes are 0xA5), so a
// gateway must write every element of every result it returns: the cases
// above and the edges where a kernel takes a path of its own.
std::vector<Array> ringpathOnePeriod() { return ringpathCall(standin::doubles(1, 3, {2, 0, -1}), 1.05, 0.9, 2); }
std::vector<Array> ringsmoothOnePeriod() {
  std::vector<Array> in;
  in.push_back(standin::doubles(1, 2, {2, std::nan("")}));
  in.push_back(standin::scalar(1.05));
  return in;
}
std::vector<Array> focbisectAllHeld() {
  std::vector<Array> in = focbisectAgents(40, 5);
  in[2] = standin::logicals(1, 40, std::vector<bool>(40, true));
  return in;
}
std::vector<Array> focbisectOneAgent() { return focbisectAgents(1, 5); }
std::vector<Array> gridbracketOffTheGrid() {
  const double inf = HUGE_VAL;
  std::vector<Array> in;
  in.push_back(standin::row({-inf, -1, 0, 0.5, 1.5, 9, inf, std::nan("")}));
  in.push_back(standin::row({0, 0.5, 1, 1.5}));
  return in;
}
const Case kEdges[] = {
    {"ringpath, profiles of one period", "ringpath", mexFunction_ringpath, mexFunction_ringpath_threads, 3,
     ringpathOnePeriod},
    {"ringsmooth, profiles of one period, one NaN", "ringsmooth", mexFunction_ringsmooth,
     mexFunction_ringsmooth_threads, 3, ringsmoothOnePeriod},
    {"focbisect, every agent held", "focbisect", mexFunction_focbisect, mexFunction_focbisect_threads, 2,
     focbisectAllHeld},
    {"focbisect, one agent", "focbisect", mexFunction_focbisect, mexFunction_focbisect_threads, 2, focbisectOneAgent},
    {"gridbracket, queries off the grid, infinite and NaN", "gridbracket", mexFunction_gridbracket,
     mexFunction_gridbracket_threads, 2, gridbracketOffTheGrid},
};

TEST(UnfilledResults, EveryElementOfEveryResultIsWritten) {
  std::vector<const Case*> all;
  for (const Case& c : kCases) all.push_back(&c);
  for (const Case& c : kEdges) all.push_back(&c);
  for (const Case* c : all) {
    const std::vector<Array> inputs = c->inputs();
    std::vector<const mxArray*> in;
    for (const Array& a : inputs) in.push_back(a.get());
    for (standin::MexGateway gateway : {c->serial, c->threaded}) {
      SCOPED_TRACE(std::string(c->name) + (gateway == c->serial ? ", serial" : ", threaded"));
      const standin::Outcome out = standin::call(gateway, c->nlhs, in);
      ASSERT_FALSE(out.failed) << out.id << ": " << out.message;
      for (int slot = 0; slot < c->nlhs; ++slot) {
        const std::vector<double> v = standin::values(out.result(slot));
        for (std::size_t i = 0; i < v.size(); ++i) {
          std::uint64_t bits;
          std::memcpy(&bits, &v[i], sizeof bits);
          ASSERT_NE(bits, 0xA5A5A5A5A5A5A5A5ull) << "result " << slot + 1 << " element " << i + 1 << " never written";
        }
      }
    }
  }
}

}  // namespace
