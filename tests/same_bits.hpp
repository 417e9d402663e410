// Whether two doubles are the same bits, for the tests and the fuzz targets
// alike: the toolbox's results are fixed to the last bit, so "close" is not
// good enough. Any NaN equals any NaN: a NaN's payload is not part of the
// contract.
#ifndef RINGTOOLS_TESTS_SAME_BITS_HPP
#define RINGTOOLS_TESTS_SAME_BITS_HPP

#include <cmath>
#include <cstdint>
#include <cstring>

namespace testbits {

inline bool sameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

}  // namespace testbits

#endif
