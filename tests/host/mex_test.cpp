// The shared gateway conventions, on a small gateway written for the test.
#include "host/gateway.hpp"

#include <gtest/gtest.h>

#include "standin.hpp"

namespace {

// y = demo(a, b): two inputs, at most one result; a must be a real double.
void demo(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Gateway g("demo", nlhs, plhs, nrhs, prhs);
  g.requireInputs(2, "Two inputs please.");
  g.requireResultsAtMost(1, "One result at most.");
  const double a = g.scalar(0, "a");
  const host::Matrix b = g.doubles(1, "b");
  double* y = g.result(0, 1, 1);
  double* unused = g.result(1, 1, 1);  // never asked for: not created
  y[0] = a + static_cast<double>(b.count) + (unused ? 100 : 0);
}

struct Case {
  const char* name;
  int nlhs;
  int nrhs;
  const char* id;
  const char* message;
};

TEST(GatewayCounts, InputsAreCheckedBeforeResults) {
  auto a = standin::scalar(1);
  const Case cases[] = {
      {"both wrong", 3, 1, "demo:nrhs", "Two inputs please."},
      {"inputs wrong", 1, 3, "demo:nrhs", "Two inputs please."},
      {"results wrong", 2, 2, "demo:nlhs", "One result at most."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const mxArray*> in(static_cast<std::size_t>(c.nrhs), a.get());
    auto out = standin::call(demo, c.nlhs, in);
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.id, c.id);
    EXPECT_EQ(out.message, c.message);
  }
}

TEST(GatewayInputs, ErrorsNameTheArgumentAndWhatWasExpected) {
  auto ok = standin::scalar(1);
  auto empty = standin::doubles(0, 0);
  auto single = standin::numeric(mxSINGLE_CLASS, 1, 1, {1});
  auto sparse = standin::sparseDoubles(1, 1, 1);
  auto complex = standin::complexDoubles(1, 1);
  struct {
    const mxArray* a;
    const mxArray* b;
    const char* id;
    const char* message;
  } cases[] = {
      {empty.get(), ok.get(), "demo:size", "a (argument 1) must have at least one element; got an empty array."},
      {single.get(), ok.get(), "demo:class", "a (argument 1) must be a real, full double array; got a single array."},
      {ok.get(), sparse.get(), "demo:class",
       "b (argument 2) must be a real, full double array; got a sparse double array."},
      {ok.get(), complex.get(), "demo:class",
       "b (argument 2) must be a real, full double array; got a complex double array."},
  };
  for (const auto& c : cases) {
    auto out = standin::call(demo, 1, {c.a, c.b});
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.id, c.id);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.arraysAliveAtError, 0);
  }
}

TEST(GatewayResults, OnlyRequestedSlotsAreCreated) {
  auto a = standin::scalar(2);
  auto b = standin::doubles(2, 3);
  for (int nlhs : {0, 1}) {
    auto out = standin::call(demo, nlhs, {a.get(), b.get()});
    ASSERT_FALSE(out.failed) << out.message;
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(standin::values(out.result(0)), std::vector<double>{8});
  }
}

}  // namespace
