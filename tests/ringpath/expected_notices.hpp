// The noStart warnings the MEX gateway gives, as its callers read them: the
// expected texts of the tests that count them.
#ifndef RINGTOOLS_TESTS_RINGPATH_EXPECTED_NOTICES_HPP
#define RINGTOOLS_TESTS_RINGPATH_EXPECTED_NOTICES_HPP

#include <cstddef>
#include <cstdio>
#include <string>

#include "ringpath/notices.hpp"

namespace expected {

inline const char* noStartNotice() { return "k = T!!!"; }

inline std::string noStartSummary(std::size_t further) {
  char text[256];
  std::snprintf(text, sizeof text,
                "k = T!!! for %zu further %s as well (a notice is given for the first %zu only); "
                "help ringpath shows how to find them all.",
                further, further == 1 ? "column" : "columns", ringpath::kNoStartNotices);
  return text;
}

}  // namespace expected

#endif
