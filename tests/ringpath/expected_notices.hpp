// The noStart warnings the MEX gateway gives, as its callers read them: the
// expected texts of the tests that count them.
#ifndef RINGTOOLS_TESTS_RINGPATH_EXPECTED_NOTICES_HPP
#define RINGTOOLS_TESTS_RINGPATH_EXPECTED_NOTICES_HPP

#include <cstddef>
#include <cstdio>
#include <string>

#include "ringpath/notices.hpp"

namespace expected {

// The notice of column `column` (1-based) of p.
inline std::string noStartNotice(std::size_t column, std::size_t p) {
  char text[96];
  std::snprintf(text, sizeof text, "k = T!!! (column %zu of %zu)", column, p);
  return text;
}

// The 1-based column that `message` is the notice of, for a call of p
// columns; 0 when it is no such notice.
inline std::size_t noStartColumn(const std::string& message, std::size_t p) {
  std::size_t column = 0, of = 0;
  if (std::sscanf(message.c_str(), "k = T!!! (column %zu of %zu)", &column, &of) != 2 || of != p || column < 1 ||
      column > p || message != noStartNotice(column, p))
    return 0;
  return column;
}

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
