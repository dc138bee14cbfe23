// Runs the built zento program the way a user does, and collects what a user
// sees: standard output, standard error and the exit status.
#ifndef ZENTO_TESTS_SUPPORT_PROGRAM_H_
#define ZENTO_TESTS_SUPPORT_PROGRAM_H_

#include <optional>
#include <string>
#include <vector>

namespace zento::testing {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when a signal ended the program
};

struct Invocation {
  std::vector<std::string> arguments;
  std::string directory;               // where it runs; the current one when empty
  std::optional<std::string> input;    // standard input; /dev/null when absent
  std::optional<std::string> printer;  // a file opened as descriptor 4, the printer stream
  std::string program = ZENTO_BINARY;
};

Outcome RunProgram(const Invocation& invocation);

// The usual call: zento with these arguments, run in `directory`.
Outcome RunZento(const std::vector<std::string>& arguments, const std::string& directory = "",
                 std::optional<std::string> input = std::nullopt);

// A command run by bash in `directory`, for what a user's shell does around
// the program (pipes, redirections, descriptor limits).
Outcome RunShell(const std::string& command, const std::string& directory);

}  // namespace zento::testing

#endif  // ZENTO_TESTS_SUPPORT_PROGRAM_H_
