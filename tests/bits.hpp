// Bit-level comparison of doubles for the tests: the toolbox's results are
// specified to the last bit, so "close" is not good enough.
#ifndef RINGTOOLS_TESTS_BITS_HPP
#define RINGTOOLS_TESTS_BITS_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "same_bits.hpp"

namespace testbits {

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
