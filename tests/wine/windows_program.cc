/*
 * Builds command lines for Wine and hands them to RunCommand, with Wine as the program and the
 * Windows executable as its first argument. The three Run functions call PrepareWine first,
 * because the settings travel through this process's environment and not through the Invocation.
 * Snapshot stands apart and reads a directory back for comparison after a run.
 */
#include "wine/windows_program.h"

#include <stdlib.h>

#include <filesystem>
#include <utility>

#include "support/temp_dir.h"

namespace zento::testing {
namespace {

// Wine reaches the Linux file system as drive Z:.
std::string WindowsPath(const std::string& path) {
  // Needs an absolute path: "/tmp/a" becomes "Z:/tmp/a", while "a" would become "Z:a", which
  // Windows resolves against the current directory of that drive.
  return "Z:" + path;
}

}  // namespace

// Wine's own prefix inside the build tree, quiet, and reading file names as
// UTF-8, the way the Linux build takes them.
void PrepareWine() {
  setenv("WINEPREFIX", ZENTO_WINE_PREFIX, 1);
  setenv("WINEARCH", ZENTO_WINEARCH, 1);
  setenv("WINEDEBUG", "-all", 1);
  // The empty value after "=" disables both libraries, so a fresh prefix does not stop to offer
  // installing Mono or Gecko.
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
}

Invocation InDirectory(std::vector<std::string> arguments, std::string directory,
                       std::optional<std::string> input) {
  Invocation invocation;
  invocation.arguments = std::move(arguments);
  invocation.directory = std::move(directory);
  invocation.input = std::move(input);
  return invocation;
}

Outcome RunWindowsZento(Invocation invocation) {
  PrepareWine();
  // The invocation is a by-value copy, so the caller's argument list stays without this extra
  // entry.
  invocation.arguments.insert(invocation.arguments.begin(), ZENTO_WINDOWS_BINARY);
  invocation.program = ZENTO_WINE;
  return RunCommand(invocation);
}

Outcome RunWindowsProgram(const std::string& program, std::vector<std::string> arguments) {
  PrepareWine();
  Invocation invocation;
  invocation.arguments = std::move(arguments);
  invocation.arguments.insert(invocation.arguments.begin(), program);
  invocation.program = ZENTO_WINE;
  return RunCommand(invocation);
}

Outcome RunWindowsCommandLine(std::string_view command_line, const std::string& directory,
                              std::optional<std::string> input, std::optional<HeldFile> held) {
  PrepareWine();
  // The command line travels in a file, so Wine's quoting cannot alter it. The file lies outside
  // `directory`, where Snapshot would count it, and lasts until this function returns.
  TempDir holder;
  std::string file = holder.Write("command-line", command_line);
  Invocation invocation =
      InDirectory({ZENTO_WINDOWS_LAUNCHER, WindowsPath(ZENTO_WINDOWS_BINARY), WindowsPath(file)},
                  directory, std::move(input));
  // The launcher takes these by position, after the program and the command-line file: first the
  // sharing, then the name.
  if (held) {
    invocation.arguments.push_back(held->sharing);
    invocation.arguments.push_back(held->name);
  }
  invocation.program = ZENTO_WINE;
  return RunCommand(invocation);
}

std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (entry.is_directory()) {
      // The trailing "/" keeps an empty directory "a/" distinct from an empty file "a".
      files[name + "/"] = "";
    } else {
      files[name] = ReadFile(entry.path().string());
    }
  }
  return files;
}

}  // namespace zento::testing
