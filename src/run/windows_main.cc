// Program entry on Windows: the system hands over the command line unsplit,
// as UTF-16. The program's own name is skipped and the rest is split by the
// start-up rules that DOS and Windows programs have always followed, on the
// UTF-8 form in which the program keeps its file names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/system.h"
#include "platform/wide_text.h"
#include "run/driver.h"

int main() {
  // A drive that is not ready (an empty card reader, a lost network drive)
  // gives a failure report, not a dialog box that waits for someone to click.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  std::wstring_view wide = GetCommandLineW();
  std::string line = zento::platform::WideToUtf8(std::u16string(wide.begin(), wide.end()));
  std::vector<std::string> split =
      zento::platform::SplitCommandLine(zento::platform::SkipProgramName(line));
  std::vector<std::string_view> arguments(split.begin(), split.end());
  zento::run::RunProgram(zento::platform::HostSystem(), arguments);
}
