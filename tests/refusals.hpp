// A table of calls that a gateway must refuse, and the check every such call
// must pass: it fails with its identifier (and message, where given), having
// created no result and printed nothing.
//
// The identifier and message of each case come from the plug-in's refusal
// file, tests/<plugin>/refusals.tsv, which the Octave bad-call battery
// (tests/reliability/test_battery.m) reads too: one list of what each plug-in
// refuses and with what words, whichever host calls it. A line of that file is
//   case <TAB> side <TAB> identifier <TAB> message
// where side is both, cpp or octave (which of the two runs the case) and an
// empty message means only the identifier is checked; '#' starts a comment line.
#ifndef RINGTOOLS_TESTS_REFUSALS_HPP
#define RINGTOOLS_TESTS_REFUSALS_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin.hpp"

namespace refusals {

// One named bad call; a case may hold several calls (one per class, say).
struct BadCall {
  std::string name;
  int nlhs;
  std::vector<standin::Array> inputs;
};

class Table {
 public:
  void add(std::string name, int nlhs, std::vector<standin::Array> inputs) {
    calls_.push_back({std::move(name), nlhs, std::move(inputs)});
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

// One 1-by-1 array of each class that is not a real, full double, the same
// ten the Octave battery passes in its every-class cases: single, int32,
// uint8, complex double, sparse double, logical, char, cell, struct and
// function handle.
inline std::vector<standin::Array> otherClasses() {
  using standin::ofClass;
  return args(ofClass(mxSINGLE_CLASS, {1, 1}, false, false, 1), ofClass(mxINT32_CLASS, {1, 1}, false, false, 1),
              ofClass(mxUINT8_CLASS, {1, 1}, false, false, 1), ofClass(mxDOUBLE_CLASS, {1, 1}, true, false, 1),
              ofClass(mxDOUBLE_CLASS, {1, 1}, false, true, 1), ofClass(mxLOGICAL_CLASS, {1, 1}, false, false, 1),
              ofClass(mxCHAR_CLASS, {1, 1}, false, false, 1), standin::cells(1, 1),
              ofClass(mxSTRUCT_CLASS, {1, 1}, false, false, 1), ofClass(mxFUNCTION_CLASS, {1, 1}, false, false, 1));
}

struct Row {
  std::string side, id, message;
};

inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char ch : line) {
    if (ch == '\t') {
      fields.emplace_back();
    } else if (ch != '\r') {
      fields.back() += ch;
    }
  }
  return fields;
}

// The file's rows by case name. A malformed line or a repeated name is a test
// failure: the file is the list both hosts check against.
inline std::map<std::string, Row> readFile(const std::string& path) {
  std::map<std::string, Row> rows;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#' || line == "\r") continue;
    std::vector<std::string> f = splitTabs(line);
    if (f.size() == 3) f.emplace_back();
    if (f.size() != 4 || f[0].empty() || f[2].find(':') == std::string::npos ||
        (f[1] != "both" && f[1] != "cpp" && f[1] != "octave")) {
      ADD_FAILURE() << path << ":" << number << ": expected case, side (both, cpp or octave), identifier and "
                    << "message separated by tabs: " << line;
      continue;
    }
    if (!rows.emplace(f[0], Row{f[1], f[2], f[3]}).second) {
      ADD_FAILURE() << path << ":" << number << ": case \"" << f[0] << "\" is listed twice";
    }
  }
  return rows;
}

// Runs every call of the table and checks it against the file's row of the
// same name; the table must run exactly the file's cases for side both or cpp.
inline void expectRefused(standin::MexGateway gateway, const Table& table, const std::string& path) {
  const std::map<std::string, Row> rows = readFile(path);
  std::set<std::string> run;
  for (const BadCall& c : table.calls()) {
    SCOPED_TRACE(c.name);
    run.insert(c.name);
    auto row = rows.find(c.name);
    if (row == rows.end() || row->second.side == "octave") {
      ADD_FAILURE() << "case \"" << c.name << "\" is run here but " << path
                    << " has no row for it with side both or cpp";
      continue;
    }
    std::vector<const mxArray*> in;
    for (const auto& a : c.inputs) in.push_back(a.get());
    auto out = standin::call(gateway, c.nlhs, in);
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.id, row->second.id) << out.message;
    if (!row->second.message.empty()) {
      EXPECT_EQ(out.message, row->second.message);
    }
    EXPECT_EQ(out.arraysAliveAtError, 0);
    EXPECT_EQ(out.printed, "");
  }
  for (const auto& [name, row] : rows) {
    if (row.side != "octave" && run.count(name) == 0) {
      ADD_FAILURE() << path << " lists case \"" << name << "\" (side " << row.side << ") but the table does not run it";
    }
  }
}

}  // namespace refusals

#endif
