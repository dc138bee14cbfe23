// zento with a faulty system underneath, for the fault injection tests:
//
//   zento_faulty [--fail=CALL:N:FAULT[:STORED]] [--block-size=N] [--log=FILE]
//                [--line-kernel=KERNEL] [--exchange=NAME]
//                [--fail-step=STEP:ERRNO]... [--no-rename-flags] [--signal-when-away=N]
//                [--take-name-when-away=BYTES] [--no-owners] [--replace-made-directory[=UID]]
//                [--name-in-made-directory=NAME]
//                -- <fortran file> <error file> <output list file>
//
// CALL is open, read, write or remove, counted from 1 each; FAULT is
// read-error, disk-full, write-refused, too-many-open, invalid,
// access-denied or not-found; a failing write first stores STORED bytes of
// its block. Without --fail it is zento itself, and --log tells every call
// it made; --line-kernel lists with another line kernel (portable, sse2, avx2,
// avx512, ...) than the processor's best; --exchange exchanges the name being
// removed with NAME just before the removal (and back after it), as another
// program could. --fail-step makes one step of the removal of the old file
// (look, make-directory, open-directory, check-directory, directory-flags,
// move-in, check, unlink, move-back, link-back, remove-directory) fail with
// that errno (EINVAL, EEXIST, EIO, EACCES, EPERM, ENOENT, ENOSPC, ENOTDIR,
// ENOTTY) each time it is taken, or with :N the first N times; --no-owners
// takes the file system for one that keeps no owners;
// --replace-made-directory puts an empty directory of the parent's owner (or
// of user UID) in place of each one the run makes, and
// --name-in-made-directory puts a file NAME in the first one;
// --no-rename-flags refuses every rename flag and the room set aside ahead,
// as NFS and 9p do; --signal-when-away sends the process signal N just after
// the old file has been moved away from its name, and --take-name-when-away
// makes a file of BYTES under that name then. The fault is chosen here, on
// this helper's own command line: the real program has nothing of it.
#include <sys/resource.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "faulty/faulty_system.h"
#include "run/driver.h"
#include "run/run.h"
#include "textio/line_kernel.h"

namespace {

[[noreturn]] void Usage(std::string_view wrong) {
  std::fprintf(stderr, "zento_faulty: cannot use %.*s\n", static_cast<int>(wrong.size()),
               wrong.data());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<zento::testing::Injection> injection;
  std::size_t block_size = 0;
  std::string log;
  std::string exchanged;
  zento::testing::RemovalChanges changes;
  int i = 1;
  for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    std::string_view option = argv[i];
    if (option.starts_with("--fail=")) {
      injection = zento::testing::ParseInjection(option.substr(7));
      if (!injection) {
        Usage(option);
      }
    } else if (option.starts_with("--block-size=")) {
      std::string_view n = option.substr(13);
      auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), block_size);
      if (error != std::errc() || end != n.data() + n.size() || block_size == 0) {
        Usage(option);
      }
    } else if (option.starts_with("--line-kernel=")) {
      if (!zento::textio::UseLineKernel(option.substr(14))) {
        Usage(option);
      }
    } else if (option.starts_with("--exchange=")) {
      exchanged = option.substr(11);
    } else if (option.starts_with("--fail-step=")) {
      std::optional<zento::testing::StepFailure> failure =
          zento::testing::ParseStepFailure(option.substr(12));
      if (!failure) {
        Usage(option);
      }
      changes.failures.push_back(*failure);
    } else if (option.starts_with("--take-name-when-away=")) {
      changes.taken_when_away = std::string(option.substr(22));
    } else if (option == "--no-owners") {
      changes.no_owners = true;
    } else if (option == "--replace-made-directory") {
      changes.replace_made_directory = true;
    } else if (option.starts_with("--replace-made-directory=")) {
      std::string_view n = option.substr(25);
      uid_t owner = 0;
      auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), owner);
      if (error != std::errc() || end != n.data() + n.size()) {
        Usage(option);
      }
      changes.replace_made_directory = true;
      changes.replacing_owner = owner;
    } else if (option.starts_with("--name-in-made-directory=")) {
      changes.name_in_made_directory = std::string(option.substr(25));
    } else if (option == "--no-rename-flags") {
      changes.no_rename_flags = true;
    } else if (option.starts_with("--signal-when-away=")) {
      std::string_view n = option.substr(19);
      auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), changes.signal_when_away);
      if (error != std::errc() || end != n.data() + n.size() || changes.signal_when_away <= 0) {
        Usage(option);
      }
      // The signal does what it does by default, whatever the caller left
      // it set to, and leaves no core file behind.
      std::signal(changes.signal_when_away, SIG_DFL);
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
    } else if (option.starts_with("--log=")) {
      log = option.substr(6);
    } else {
      Usage(option);
    }
  }
  if (i == argc) {
    Usage("a command line without --");
  }
  std::vector<std::string_view> arguments(argv + i + 1, argv + argc);
  zento::testing::ChangeRemovalSteps(changes);
  zento::testing::FaultySystem system(zento::platform::HostSystem(), injection);
  if (changes.no_rename_flags) {
    system.RefuseReserving();
  }
  if (!log.empty()) {
    system.LogTo(log);
  }
  if (!exchanged.empty()) {
    system.ExchangeBeforeRemoval(exchanged);
  }
  // Static, as the program's own: the record with its blocks is larger than a
  // stack frame should be.
  static zento::run::Run run(system, arguments,
                             block_size != 0 ? block_size : zento::textio::kBlockSize);
  zento::run::RunProgram(run);
}
