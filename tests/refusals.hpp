// A table of calls that a gateway must refuse, and the check every such call
// must pass: it fails with its identifier (and message, where given), having
// created no result and printed nothing.
#ifndef RINGTOOLS_TESTS_REFUSALS_HPP
#define RINGTOOLS_TESTS_REFUSALS_HPP

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "standin.hpp"

namespace refusals {

struct BadCall {
  const char* name;
  int nlhs;
  std::vector<standin::Array> inputs;
  const char* id;
  const char* message;  // "" : only the identifier is checked
};

class Table {
 public:
  void add(const char* name, int nlhs, std::vector<standin::Array> inputs, const char* id, const char* message) {
    calls_.push_back({name, nlhs, std::move(inputs), id, message});
  }
  const std::vector<BadCall>& calls() const { return calls_; }

 private:
  std::vector<BadCall> calls_;
};

// The inputs of one call, in slot order.
template <class... A>
std::vector<standin::Array> args(A... a) {
  std::vector<standin::Array> in;
  (in.push_back(std::move(a)), ...);
  return in;
}

inline void expectRefused(standin::MexGateway gateway, const Table& table) {
  for (const BadCall& c : table.calls()) {
    SCOPED_TRACE(c.name);
    std::vector<const mxArray*> in;
    for (const auto& a : c.inputs) in.push_back(a.get());
    auto out = standin::call(gateway, c.nlhs, in);
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.id, c.id) << out.message;
    if (*c.message) EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.arraysAliveAtError, 0);
    EXPECT_EQ(out.printed, "");
  }
}

}  // namespace refusals

#endif
