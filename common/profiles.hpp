// Income profiles as ringpath and ringsmooth take them: n-by-p, column-major,
// and the one check of such an argument.
#ifndef RINGTOOLS_COMMON_PROFILES_HPP
#define RINGTOOLS_COMMON_PROFILES_HPP

#include <cstddef>
#include <string>

#include "common/contract.hpp"

namespace common {

// Profile j is Y[j*n .. j*n + n-1]; a profile is a ring of n periods.
struct Profiles {
  const double* Y = nullptr;
  int n = 0;
  std::size_t p = 0;
};

// Reads the argument `Y` at 0-based position `slot` as income profiles, or
// says why it cannot be. *rowOfProfiles is set when Y is a single row of
// several columns: p one-period profiles, which the caller warns about.
inline contract::Refusal checkProfiles(const contract::ArrayView& Y, int slot, const contract::Vocabulary& words,
                                       Profiles& profiles, bool& rowOfProfiles) {
  using contract::Reason;
  if (auto r = contract::requireDoubles(Y, "Y", slot, words)) return r;
  if (auto r = contract::requireCount(Y.rows, "The number of periods", words.rowsOf("Y"))) return r;
  if (auto r = contract::requireCount(Y.cols, "The number of profiles", words.columnsOf("Y"))) return r;
  // A profile needs at least one period: the discount vector starts with
  // W[0] and positions are taken modulo n.
  if (Y.cols > 0 && Y.rows == 0)
    return contract::refuse(
        Reason::Size, "%s has %zu %s but no rows; expected an %s matrix of income profiles with n >= 1 periods.",
        words.argument("Y", slot).c_str(), Y.cols, Y.cols == 1 ? "column" : "columns", words.shape("n", "p").c_str());
  profiles = Profiles{Y.doubles(), static_cast<int>(Y.rows), Y.cols};
  rowOfProfiles = Y.rows == 1 && Y.cols > 1;
  return {};
}

// The warning for a Y of one row and several columns.
inline std::string rowOfProfilesWarning(const contract::Vocabulary& words) {
  return "Y is a single row, so each of its columns is taken as a one-period profile. To pass one profile, "
         "give it as a column: " +
         words.asColumn("Y") + ".";
}

}  // namespace common

#endif
