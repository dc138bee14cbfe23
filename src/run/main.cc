// Program entry on POSIX: the shell has split the command line already, and
// the arguments are taken as delivered.
#include <span>

#include "platform/system.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
  zento::run::RunProgram(zento::platform::HostSystem(), arguments.subspan(argc > 0 ? 1 : 0));
}
