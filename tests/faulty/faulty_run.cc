/*
 * Hands a command line to RunCommand, and turns the text log of such a run into records that a
 * test can compare field by field.
 */
#include "faulty/faulty_run.h"

#include <sstream>

#include "support/temp_dir.h"

namespace zento::testing {

std::vector<LoggedCall> ReadCallLog(const std::string& path) {
  std::vector<LoggedCall> calls;
  std::istringstream lines(ReadFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    LoggedCall call;
    words >> call.call >> call.name;
    // Other calls leave both sizes at 0. A give-back line's single number lands in mark, which is
    // not "!", so failed stays false.
    if (call.call == "read" || call.call == "write") {
      words >> call.asked >> call.moved;
    }
    std::string mark;
    call.failed = (words >> mark) && mark == "!";
    calls.push_back(call);
  }
  return calls;
}

Outcome RunFaulty(const std::vector<std::string>& options, const std::string& directory,
                  const std::vector<std::string>& names) {
  Invocation invocation;
  invocation.program = ZENTO_FAULTY;
  invocation.arguments = options;
  invocation.arguments.push_back("--");
  invocation.arguments.insert(invocation.arguments.end(), names.begin(), names.end());
  invocation.directory = directory;
  return RunCommand(invocation);
}

}  // namespace zento::testing
