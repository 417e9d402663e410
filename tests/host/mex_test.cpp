// The MEX host (host/mex.hpp) on a small gateway written for the test: counts
// checked through a contract, results only in requested slots, refusals and
// allocation failures that leave nothing behind, warnings after the work.
#include "host/mex.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "standin.hpp"

namespace {

// What the demo gateway is told to do after its checks.
enum class Then { Succeed, Refuse, RunOutOfMemory, OutgrowAContainer, Warn, AskTooLarge, AskTooManyBytes };
Then g_then = Then::Succeed;

// y = demo(a, b): two inputs, at most two results; a must be a real double scalar, b a real double array.
void demo(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Mex mex("demo", nlhs, plhs, nrhs, prhs);
  mex.run([&]() -> contract::Refusal {
    using contract::Reason;
    if (mex.nrhs() != 2) return contract::refuse(Reason::InputCount, "Two inputs please.");
    if (mex.nlhs() > 2) return contract::refuse(Reason::ResultCount, "Two results at most.");
    const contract::ArrayView* in = mex.inputs();
    if (auto r = contract::requireScalar(in[0], "a", 0, host::words())) return r;
    if (auto r = contract::requireDoubles(in[1], "b", 1, host::words())) return r;
    double* y = mex.result(0, 1, 1);
    double* z = mex.result(1, 2, 2);         // null unless asked for
    std::vector<double> scratch(1000, 1.0);  // must be gone before any error is raised
    y[0] = in[0].doubles()[0] + static_cast<double>(in[1].count) + (z ? 100 : 0);
    if (z) z[0] = z[1] = z[2] = z[3] = scratch[0];
    switch (g_then) {
      case Then::Refuse:
        return contract::refuse(Reason::Value, "refused after creating results");
      case Then::RunOutOfMemory:
        throw std::bad_alloc();
      case Then::OutgrowAContainer:
        scratch.reserve(scratch.max_size() + 1);  // throws std::length_error
        return {};
      case Then::AskTooLarge:  // 2^33-by-2^33 elements: more than size_t counts
        mex.result(1, std::size_t{1} << 33, std::size_t{1} << 33);
        return {};
      case Then::AskTooManyBytes:  // 2^31-by-2^31 elements count, but their bytes overflow size_t
        mex.result(1, std::size_t{1} << 31, std::size_t{1} << 31);
        return {};
      case Then::Warn:
        mex.warn("first", "once");
        mex.warn("second", "twice", 2);
        mex.warn("none", "never", 0);
        return {};
      case Then::Succeed:
        return {};
    }
    return {};
  });
}

struct Demo {
  explicit Demo(Then then) { g_then = then; }
  ~Demo() { g_then = Then::Succeed; }
};

TEST(MexCounts, InputsAreCheckedBeforeResults) {
  auto a = standin::scalar(1);
  struct {
    const char* name;
    int nlhs, nrhs;
    const char* id;
    const char* message;
  } cases[] = {
      {"both wrong", 3, 1, "demo:nrhs", "Two inputs please."},
      {"inputs wrong", 1, 3, "demo:nrhs", "Two inputs please."},
      {"far too many inputs", 1, 40, "demo:nrhs", "Two inputs please."},
      {"results wrong", 3, 2, "demo:nlhs", "Two results at most."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const mxArray*> in(static_cast<std::size_t>(c.nrhs), a.get());
    auto out = standin::call(demo, c.nlhs, in);
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.id, c.id);
    EXPECT_EQ(out.message, c.message);
  }
}

TEST(MexInputs, RefusalsNameTheArgumentAndWhatWasExpected) {
  auto ok = standin::scalar(1);
  auto empty = standin::doubles(0, 0);
  auto single = standin::numeric(mxSINGLE_CLASS, 1, 1, {1});
  auto int8 = standin::numeric(mxINT8_CLASS, 1, 1, {1});
  auto sparse = standin::sparseDoubles(1, 1, 1);
  auto complex = standin::complexDoubles(1, 1);
  auto cell = standin::cells(1, 1);
  auto unknown = standin::ofClass(mxUNKNOWN_CLASS, {1, 1}, false, false, 0);
  struct {
    const mxArray* a;
    const mxArray* b;
    const char* id;
    const char* message;
  } cases[] = {
      {empty.get(), ok.get(), "demo:size", "a (argument 1) must have at least one element; got an empty array."},
      {single.get(), ok.get(), "demo:class", "a (argument 1) must be a real, full double array; got a single array."},
      {int8.get(), ok.get(), "demo:class", "a (argument 1) must be a real, full double array; got an int8 array."},
      {ok.get(), sparse.get(), "demo:class",
       "b (argument 2) must be a real, full double array; got a sparse double array."},
      {ok.get(), complex.get(), "demo:class",
       "b (argument 2) must be a real, full double array; got a complex double array."},
      {ok.get(), cell.get(), "demo:class", "b (argument 2) must be a real, full double array; got a cell array."},
      {ok.get(), unknown.get(), "demo:class",
       "b (argument 2) must be a real, full double array; got an unknown array."},
  };
  for (const auto& c : cases) {
    auto out = standin::call(demo, 1, {c.a, c.b});
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.id, c.id);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.arraysAliveAtError, 0);
  }
}

TEST(MexResults, OnlyRequestedSlotsAreCreated) {
  auto a = standin::scalar(2);
  auto b = standin::doubles(2, 3);
  for (int nlhs : {0, 1}) {
    auto out = standin::call(demo, nlhs, {a.get(), b.get()});
    ASSERT_FALSE(out.failed) << out.message;
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(standin::values(out.result(0)), std::vector<double>{8});
  }
  auto two = standin::call(demo, 2, {a.get(), b.get()});
  ASSERT_FALSE(two.failed);
  EXPECT_EQ(standin::values(two.result(0)), std::vector<double>{108});
  EXPECT_EQ(standin::values(two.result(1)), std::vector<double>(4, 1.0));
}

// A refusal or an allocation failure after results were created destroys them
// again before the error is raised: nothing is assigned, nothing is left.
TEST(MexResults, LateRefusalsAndAllocationFailuresLeaveNothing) {
  auto a = standin::scalar(2);
  auto b = standin::doubles(2, 3);
  struct {
    Then then;
    const char* id;
  } cases[] = {{Then::Refuse, "demo:value"},
               {Then::RunOutOfMemory, "demo:outOfMemory"},
               {Then::OutgrowAContainer, "demo:outOfMemory"}};
  for (const auto& c : cases) {
    Demo d(c.then);
    const long before = standin::liveArrays();
    auto out = standin::call(demo, 2, {a.get(), b.get()});
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.id, c.id);
    EXPECT_EQ(out.arraysAliveAtError, 0);
    EXPECT_EQ(standin::liveArrays(), before);
  }
}

// A result the host cannot represent is refused before it is allocated
// (the stand-in, like a real host, would try), with what was asked for.
TEST(MexResults, ResultsBeyondTheHostAreRefusedUpFront) {
  auto a = standin::scalar(2);
  auto b = standin::doubles(2, 3);
  struct {
    Then then;
    const char* size;
  } cases[] = {{Then::AskTooLarge, "8589934592-by-8589934592"}, {Then::AskTooManyBytes, "2147483648-by-2147483648"}};
  for (const auto& c : cases) {
    Demo d(c.then);
    const long before = standin::liveArrays();
    auto out = standin::call(demo, 2, {a.get(), b.get()});
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.id, "demo:outOfMemory");
    EXPECT_EQ(out.message, std::string("Out of memory: a ") + c.size +
                               " result is more than this host can index or address; no result was assigned.");
    EXPECT_EQ(out.arraysAliveAtError, 0);
    EXPECT_EQ(standin::liveArrays(), before);
  }
  EXPECT_TRUE(host::representable(0, std::size_t{1} << 63));
  EXPECT_TRUE(host::representable(std::size_t{1} << 20, std::size_t{1} << 40));
  EXPECT_FALSE(host::representable(std::size_t{1} << 20, std::size_t{1} << 41));
}

TEST(MexWarnings, GivenAfterTheWorkInOrderAndAsOftenAsQueued) {
  Demo d(Then::Warn);
  auto a = standin::scalar(2);
  auto b = standin::doubles(1, 1);
  auto out = standin::call(demo, 1, {a.get(), b.get()});
  ASSERT_FALSE(out.failed) << out.message;
  ASSERT_EQ(out.warnings.size(), 3u);
  EXPECT_EQ(out.warnings[0].id, "demo:first");
  EXPECT_EQ(out.warnings[0].message, "once");
  for (int i : {1, 2}) {
    EXPECT_EQ(out.warnings[i].id, "demo:second");
    EXPECT_EQ(out.warnings[i].message, "twice");
  }
  EXPECT_EQ(out.printed, "");
}

// Ctrl-C is heard before each warning: the call ends as interrupted there,
// its results destroyed, the warnings before it given.
TEST(MexWarnings, CtrlCBetweenWarningsEndsTheCall) {
  Demo d(Then::Warn);
  auto a = standin::scalar(2);
  auto b = standin::doubles(1, 1);
  for (long k : {1L, 2L, 3L}) {
    standin::interruptAfter(k);
    const long before = standin::liveArrays();
    auto out = standin::call(demo, 2, {a.get(), b.get()});
    ASSERT_TRUE(out.failed) << "poll " << k;
    EXPECT_EQ(out.id, "demo:interrupted");
    EXPECT_EQ(out.message, contract::interrupted().message);
    EXPECT_EQ(out.warnings.size(), static_cast<std::size_t>(k - 1));
    EXPECT_EQ(out.arraysAliveAtError, 0);
    EXPECT_EQ(standin::liveArrays(), before);
  }
  EXPECT_FALSE(standin::call(demo, 1, {a.get(), b.get()}).failed);
}

}  // namespace
