// Running zento_faulty the way the fault injection tests do, and reading the
// log of the calls it made.
#ifndef ZENTO_TESTS_FAULTY_FAULTY_RUN_H_
#define ZENTO_TESTS_FAULTY_FAULTY_RUN_H_

#include <string>
#include <vector>

#include "support/program.h"

namespace zento::testing {

struct LoggedCall {
  std::string call;  // open-read, open-existing, create, read, write, remove, ...
  std::string name;  // the file's name as opened, or <stdout>, <stderr>, <stdin>
  std::size_t asked = 0;
  std::size_t moved = 0;
  bool failed = false;
};

std::vector<LoggedCall> ReadCallLog(const std::string& path);

// zento_faulty with the helper's own options, then "--" and zento's three
// file names, run in `directory`.
Outcome RunFaulty(const std::vector<std::string>& options, const std::string& directory,
                  const std::vector<std::string>& names = {"a.for", "a.err", "a.lst"});

}  // namespace zento::testing

#endif  // ZENTO_TESTS_FAULTY_FAULTY_RUN_H_
