// Spoiled assets: once a plan's or a pass's assets are NaN or +Inf they are
// never below 0 again, so the plan cannot fail and the pass is refused.
#ifndef RINGTOOLS_RINGPATH_CUTS_SPOILED_HPP
#define RINGTOOLS_RINGPATH_CUTS_SPOILED_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <cmath>

namespace ringpath {

// Whether assets a make every later asset of a plan or pass NaN or +Inf
// (then none of them is below 0 again, and the pass is refused): R*NaN + y -
// c is NaN, and with R >= 0 R*Inf + y - c is +Inf or NaN, never finite or
// -Inf. With R < 0, R*Inf is -Inf, which fails the next test, so +Inf
// spoils nothing there. A pass with spoiled assets ends with NaN or +Inf,
// neither below 1e-6, so it is refused.
inline bool isSpoiled(double a, double R) { return std::isnan(a) || (a == HUGE_VAL && !(R < 0)); }
}  // namespace ringpath

#endif
