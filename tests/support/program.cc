#include "support/program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace zento::testing {

Outcome RunProgram(const Invocation& invocation) {
  TempDir capture;
  std::string out_path = capture / "stdout";
  std::string err_path = capture / "stderr";
  std::string in_path = invocation.input ? capture.Write("stdin", *invocation.input) : "/dev/null";

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(invocation.program.c_str()));
  for (const std::string& a : invocation.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The program gets the three standard streams and, if asked for, the
    // printer stream: nothing the test runner happens to hold open.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (invocation.printer) {
      int printer = open(invocation.printer->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (printer < 0 || (printer != 4 && dup2(printer, 4) < 0)) _exit(127);
    }
    if (!invocation.directory.empty() && chdir(invocation.directory.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome outcome;
  outcome.out = ReadFile(out_path);
  outcome.err = ReadFile(err_path);
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return outcome;
}

Outcome RunZento(const std::vector<std::string>& arguments, const std::string& directory,
                 std::optional<std::string> input) {
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.directory = directory;
  invocation.input = std::move(input);
  return RunProgram(invocation);
}

Outcome RunShell(const std::string& command, const std::string& directory) {
  Invocation invocation;
  invocation.program = "/bin/bash";
  invocation.arguments = {"-c", command};
  invocation.directory = directory;
  return RunProgram(invocation);
}

}  // namespace zento::testing
