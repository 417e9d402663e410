// The stand-in host behaves as the tests assume a MEX host does.
#include "standin.hpp"

#include <gtest/gtest.h>

namespace {

void createsThenFails(int, mxArray* plhs[], int, const mxArray*[]) {
  plhs[0] = mxCreateDoubleMatrix(2, 2, mxREAL);
  mexPrintf("before %d\n", 1);
  mexErrMsgIdAndTxt("test:reason", "value %d refused", 7);
  plhs[0] = nullptr;  // never reached
}

void echoesSize(int, mxArray* plhs[], int, const mxArray* prhs[]) {
  plhs[0] = mxCreateDoubleMatrix(mxGetM(prhs[0]), mxGetN(prhs[0]), mxREAL);
}

TEST(Standin, ErrorEndsTheCallAndReleasesWhatItCreated) {
  const long before = standin::liveArrays();
  auto out = standin::call(createsThenFails, 1, {});
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(out.id, "test:reason");
  EXPECT_EQ(out.message, "value 7 refused");
  EXPECT_EQ(out.printed, "before 1\n");
  EXPECT_EQ(out.arraysAliveAtError, 1);
  EXPECT_EQ(standin::liveArrays(), before);
  EXPECT_EQ(out.result(0), nullptr);
}

TEST(Standin, DimensionsFollowTheMexConventions) {
  auto nd = standin::ndDoubles({2, 3, 4});
  EXPECT_EQ(mxGetM(nd.get()), 2u);
  EXPECT_EQ(mxGetN(nd.get()), 12u);  // columns: all trailing dimensions
  EXPECT_EQ(mxGetNumberOfElements(nd.get()), 24u);
  auto noRows = standin::doubles(0, 5);
  EXPECT_EQ(mxGetN(noRows.get()), 5u);
  EXPECT_EQ(mxGetNumberOfElements(noRows.get()), 0u);
  auto out = standin::call(echoesSize, 1, {noRows.get()});
  ASSERT_FALSE(out.failed);
  EXPECT_EQ(standin::cols(out.result(0)), 5u);
}

TEST(Standin, ClassesAndStorageAreReported) {
  auto s = standin::sparseDoubles(3, 3, 1);
  EXPECT_TRUE(mxIsDouble(s.get()));
  EXPECT_TRUE(mxIsSparse(s.get()));
  auto c = standin::complexDoubles(1, 1);
  EXPECT_TRUE(mxIsComplex(c.get()));
  auto l = standin::logicals(1, 2, {true, false});
  EXPECT_TRUE(mxIsLogical(l.get()));
  EXPECT_FALSE(mxIsNumeric(l.get()));
  EXPECT_EQ(mxGetLogicals(l.get())[0], true);
  auto t = standin::text("abc");
  EXPECT_STREQ(mxGetClassName(t.get()), "char");
  EXPECT_EQ(mxGetLogicals(t.get()), nullptr);
}

}  // namespace
