// Program entry on POSIX: the shell has split the command line already, and
// the arguments are taken as delivered.
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  zento::run::RunProgram(zento::platform::HostSystem(), arguments);
}
