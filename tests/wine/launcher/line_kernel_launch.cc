// zento.exe's line kernels, for the tests under Wine:
//
//   zento_line_kernel.exe
//       shows the kernel chosen when the program started (portable, sse2, avx2
//       and so on, without a line end): the same choice as zento.exe's, made
//       by the same code on the same processor;
//   zento_line_kernel.exe <kernel> <fortran file> <error file> <output list file>
//       is zento.exe listing with that kernel; exit status 2 when it is not
//       built or this processor cannot run it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "run/driver.h"
#include "textio/line_kernel.h"

int main(int argc, char** argv) {
  if (argc == 1) {
    std::string name(zento::textio::ActiveLineKernel().name);
    std::fputs(name.c_str(), stdout);
    return 0;
  }
  if (argc != 5 || !zento::textio::UseLineKernel(argv[1])) return 2;
  std::vector<std::string_view> arguments(argv + 2, argv + argc);
  zento::run::RunProgram(zento::platform::HostSystem(), arguments);
}
