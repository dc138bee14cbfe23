// Runs zento.exe, the Windows build, under Wine, the way a user on Windows
// does, and collects what the user sees.
#ifndef ZENTO_TESTS_WINE_WINDOWS_PROGRAM_H_
#define ZENTO_TESTS_WINE_WINDOWS_PROGRAM_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/program.h"

namespace zento::testing {

// Wine's own prefix inside the build tree, quiet, and reading file names as
// UTF-8: the environment of every run of zento.exe, set in this process so
// that a shell started from here passes it on.
void PrepareWine();

// An invocation of zento with these arguments, run in `directory`.
Invocation InDirectory(std::vector<std::string> arguments, std::string directory,
                       std::optional<std::string> input = std::nullopt);

// zento.exe with the invocation's arguments; Wine puts them together into a
// command line, quoting where needed.
Outcome RunWindowsZento(Invocation invocation);

// Another Windows program of the build (`program`, its path on this system)
// under Wine, in the current directory.
Outcome RunWindowsProgram(const std::string& program, std::vector<std::string> arguments = {});

// A file that another Windows program keeps open while zento runs, with the
// sharing it allows: "deny-write" lets others only read it, "deny-all" lets
// nobody open it.
struct HeldFile {
  std::string sharing;
  std::string name;
};

// zento.exe started with exactly this command line, its own name first, as a
// Windows shell hands it over.
Outcome RunWindowsCommandLine(std::string_view command_line, const std::string& directory,
                              std::optional<std::string> input = std::nullopt,
                              std::optional<HeldFile> held = std::nullopt);

// Every file below `directory` by its relative path, with its bytes; a
// directory stands as its name followed by "/".
std::map<std::string, std::string> Snapshot(const std::string& directory);

}  // namespace zento::testing

#endif  // ZENTO_TESTS_WINE_WINDOWS_PROGRAM_H_
