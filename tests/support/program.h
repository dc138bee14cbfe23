// Runs the built zento program the way a user does, and collects what a user
// sees: standard output, standard error and the exit status.
#ifndef ZENTO_TESTS_SUPPORT_PROGRAM_H_
#define ZENTO_TESTS_SUPPORT_PROGRAM_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zento::testing {

struct Outcome {
  std::string out;
  std::string err;       // when not started: what stood in the way
  int status = -1;       // the exit status; -1 when a signal ended it or it never started
  int signal = 0;        // the signal that ended it, if one did
  bool started = false;  // the program ran as asked (see Invocation::unprivileged)
};

struct Invocation {
  std::vector<std::string> arguments;
  std::string directory;               // where it runs; the current one when empty
  std::optional<std::string> input;    // standard input; /dev/null when absent
  std::optional<std::string> printer;  // a file opened as descriptor 4, the printer stream
  std::string program = ZENTO_BINARY;
  // A run that takes longer than this many seconds is ended by SIGALRM and
  // shows as status -1, so that a hang fails the test instead of stopping
  // the suite; 0 sets no limit.
  unsigned time_limit = 0;
  // Run by root, the program runs as the unprivileged user nobody, so that
  // permission bits mean what they say; not started when the user cannot be
  // changed. Run by anyone else, it runs as that user.
  bool unprivileged = false;
  // Standard output goes to this descriptor of the caller's (a full device,
  // a pipe, a terminal) instead of being collected; with `error_on_output`
  // standard error goes there too, and with `printer_on_output` the printer
  // stream, descriptor 4.
  int output = -1;
  bool error_on_output = false;
  bool printer_on_output = false;
  // No file the program writes may grow past this many bytes (a write past
  // it fails with EFBIG); 0 sets no limit.
  std::size_t file_size_limit = 0;
};

Outcome RunCommand(const Invocation& invocation);

// The usual call: zento with these arguments, run in `directory`.
Outcome RunZento(const std::vector<std::string>& arguments, const std::string& directory = "",
                 std::optional<std::string> input = std::nullopt);

// A command run by bash in `directory`, for what a user's shell does around
// the program (pipes, redirections, descriptor limits).
Outcome RunShell(const std::string& command, const std::string& directory);

}  // namespace zento::testing

#endif  // ZENTO_TESTS_SUPPORT_PROGRAM_H_
