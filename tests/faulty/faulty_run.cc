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
  return RunProgram(invocation);
}

std::string FailureLines(int position, int failure, std::string_view operation,
                         std::string_view name, std::string_view message) {
  std::string report = "\r\nzento(" + std::to_string(position) + ") : run-time error F";
  report.append(std::to_string(failure)).append(": ").append(operation).append("(");
  report.append(name).append(")\r\n- ").append(message).append("\r\n");
  return report;
}

}  // namespace zento::testing
