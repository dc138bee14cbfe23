/*
 * Runs a program in a forked child and gathers its result in the parent. The child sets up
 * descriptors, user, directory and limits, then calls exec; its output goes to files in a
 * temporary directory, which the parent reads once the child has ended. A pipe carries the reason
 * if a step before exec fails. RunZento and RunShell only fill in an Invocation and hand it to
 * RunCommand.
 */
#include "support/program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/temp_dir.h"

namespace zento::testing {
namespace {

constexpr uid_t kNobody = 65534;

// In the child, between fork and exec: tells the parent through `report`
// which step could not be done, and ends the child.
[[noreturn]] void CannotStart(int report, const char* step) {
  // Saved first, because building the text may change errno.
  int error = errno;
  std::string text = std::string(step) + ": " + std::strerror(error);
  ssize_t ignored = write(report, text.data(), text.size());
  (void)ignored;
  // Unlike exit, _exit does not flush the stdio buffers copied from the parent, which would write
  // their content twice.
  _exit(127);
}

// The order matters: the capture and printer files are opened before root is given up, and before
// the change of directory, so a relative printer path counts from the caller's directory. A
// relative program path counts from the new one.
[[noreturn]] void StartChild(const Invocation& invocation, const std::string& in_path,
                             const std::string& out_path, const std::string& err_path, int report) {
  // Out of the way of the descriptors the program is given.
  if (int high = fcntl(report, F_DUPFD_CLOEXEC, 1000); high >= 0) report = high;
  int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) CannotStart(report, "open the standard streams");
  if (invocation.output >= 0) out = invocation.output;
  // Comes after the line above, so that standard error follows output to the caller's descriptor
  // as well.
  if (invocation.error_on_output) err = out;
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
    CannotStart(report, "set up the standard streams");
  }
  // The program gets the three standard streams and, if asked for, the
  // printer stream: nothing the test runner happens to hold open.
  for (int fd = 3; fd < 1024; ++fd) {
    // The report descriptor must stay open for the steps still to come; its close-on-exec flag
    // shuts it when the program starts.
    if (fd != report) close(fd);
  }
  // Must follow the loop, which would close descriptor 4 again.
  if (invocation.printer_on_output && dup2(1, 4) < 0) {
    CannotStart(report, "give standard output as the printer stream");
  }
  if (invocation.printer) {
    int printer = open(invocation.printer->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (printer < 0 || (printer != 4 && dup2(printer, 4) < 0)) {
      CannotStart(report, "open the printer stream");
    }
  }
  if (invocation.unprivileged && geteuid() == 0) {
    // Groups and group id go first, since changing them needs the root rights that setuid gives
    // up.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      CannotStart(report, "become the user nobody");
    }
    // geteuid sets no errno of its own, so the report gets a fitting one here.
    errno = EPERM;
    if (geteuid() == 0) CannotStart(report, "give up root");
  }
  if (!invocation.directory.empty() && chdir(invocation.directory.c_str()) != 0) {
    CannotStart(report, "change to the directory");
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(invocation.program.c_str()));
  for (const std::string& a : invocation.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (invocation.file_size_limit > 0) {
    rlimit limit{invocation.file_size_limit, invocation.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) CannotStart(report, "limit the file size");
  }
  // The alarm outlives the exec.
  if (invocation.time_limit > 0) alarm(invocation.time_limit);
  // execv returns only when it fails, so the next line needs no test.
  execv(argv[0], argv.data());
  CannotStart(report, "start the program");
}

}  // namespace

Outcome RunCommand(const Invocation& invocation) {
  TempDir capture;
  std::string out_path = capture / "stdout";
  std::string err_path = capture / "stderr";
  std::string in_path = invocation.input ? capture.Write("stdin", *invocation.input) : "/dev/null";

  // The child says on this pipe why it could not start the program; a
  // successful exec closes it empty.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(report[0]);
    StartChild(invocation, in_path, out_path, err_path, report[1]);
  }
  // The parent's copy of the write end has to go, or the read below would never see the end of the
  // pipe.
  close(report[1]);
  std::string why;
  char buffer[256];
  // Ends when the child's write end closes, through exec or through its exit, so this waits for
  // the start and not for the whole run.
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    why.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  int wstatus = 0;
  // Also reaps a child that could not start, before the early return.
  waitpid(pid, &wstatus, 0);
  Outcome outcome;
  if (!why.empty()) {
    outcome.err = "cannot " + why;
    return outcome;
  }
  outcome.started = true;
  // An exit with 3 gives status 3 and signal 0; an end by SIGKILL gives status -1 and signal 9.
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  outcome.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  // The child creates this file even when output goes to the caller's descriptor; the collected
  // text is then empty.
  outcome.out = ReadFile(out_path);
  outcome.err = ReadFile(err_path);
  return outcome;
}

Outcome RunZento(const std::vector<std::string>& arguments, const std::string& directory,
                 std::optional<std::string> input) {
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.directory = directory;
  invocation.input = std::move(input);
  return RunCommand(invocation);
}

Outcome RunShell(const std::string& command, const std::string& directory) {
  Invocation invocation;
  invocation.program = "/bin/bash";
  invocation.arguments = {"-c", command};
  invocation.directory = directory;
  return RunCommand(invocation);
}

}  // namespace zento::testing
