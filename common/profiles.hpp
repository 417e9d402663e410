// Income profiles as ringpath and ringsmooth take them: n-by-p, column-major.
#ifndef RINGTOOLS_COMMON_PROFILES_HPP
#define RINGTOOLS_COMMON_PROFILES_HPP

#include <cstddef>

namespace common {

// Profile j is Y[j*n .. j*n + n-1]; a profile is a ring of n periods.
struct Profiles {
  const double* Y = nullptr;
  int n = 0;
  std::size_t p = 0;
};

// The warning for a 1-by-p Y with p > 1, which is p one-period profiles.
inline const char* rowOfProfilesWarning() {
  return "Y is a single row, so each of its columns is taken as a one-period profile. To pass one profile, "
         "give it as a column: Y(:).";
}

}  // namespace common

#endif
