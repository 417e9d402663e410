// Bit-level comparison of doubles for the tests: the toolbox's results are
// specified to the last bit, so "close" is not good enough.
#ifndef RINGTOOLS_TESTS_BITS_HPP
#define RINGTOOLS_TESTS_BITS_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testbits {

// Same bits, or both NaN (a NaN's payload is not part of the contract).
inline bool sameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

inline ::testing::AssertionResult bitsEqual(const std::vector<double>& actual, const std::vector<double>& expected) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (!sameBits(actual[i], expected[i]))
      return ::testing::AssertionFailure()
             << "element " << i << " is " << std::hexfloat << actual[i] << ", expected " << expected[i];
  return ::testing::AssertionSuccess();
}

}  // namespace testbits

#endif
