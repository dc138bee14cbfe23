#include "run/driver.h"

#include <algorithm>
#include <array>
#include <optional>

#include "listing/listing.h"
#include "listing/listing_merge.h"
#include "run/file_setup.h"
#include "textio/io.h"
#include "textio/utf8.h"

namespace zento::run {
namespace {

using textio::Position;

struct UsageLine {
  std::string_view text;
  Position position;
};

constexpr UsageLine kUsage[] = {
    {"ZENTO ERROR: insufficient number of arguments", Position::kShowUsage1},
    {" ", Position::kShowUsage2},
    {"ZENTO syntax:", Position::kShowUsage3},
    {"   zento <fortran file> <error file> <output list file>", Position::kShowUsage4},
    {"where:", Position::kShowUsage5},
    {"   <fortran file>     = source file", Position::kShowUsage6},
    {"   <error file>       = file with error messages of compiler", Position::kShowUsage7},
    {"Create <error file> by adding eg. \">temp.out\" to the FL32 compilation command",
     Position::kShowUsage8},
    {"   <output list file> = list file as output by zento", Position::kShowUsage9},
};

constexpr int kFileNamesNeeded = 3;

// One blank on a line of its own, written outside ConsoleOut.
constexpr std::string_view kStopLine = " \r\n";

// A run takes no options: whatever it is given are file names. The one
// exception is a command line of this argument alone, which could never be a
// run (it gives the usage text otherwise): it names the program and its
// version, the version the build was made as, on one line ended as the
// system ends a line (LF on Linux, CR LF on Windows), so that a script can
// take it as a shell's `$(zento --version)`. A run's console keeps CR LF.
constexpr std::string_view kVersionArgument = "--version";
#ifndef ZENTO_VERSION
#error "ZENTO_VERSION is the build's version, set by CMakeLists.txt"
#endif
#ifdef _WIN32
constexpr std::string_view kVersionLine = "zento " ZENTO_VERSION "\r\n";
#else
constexpr std::string_view kVersionLine = "zento " ZENTO_VERSION "\n";
#endif

// The version line stands where the usage text would, and a failure to show
// it is reported at the usage text's first position.
[[noreturn]] void ShowVersion(Run& run) {
  run.io.console().WriteDirect(kVersionLine, Position::kShowUsage1);
  textio::ExitRun(run.io, 0);
}

}  // namespace

void TakeFileName(const Run& run, int number, FileNameField& field) {
  std::string_view argument = run.arguments[static_cast<std::size_t>(number - 1)];
  textio::FillField(field, textio::FirstCharacters(argument, kFileNameFieldLength));
}

void ShowUsage(Run& run) {
  for (const UsageLine& line : kUsage) run.io.console().ShowText(line.text, line.position);
}

void StopRun(Run& run) {
  textio::ConsoleOut& console = run.io.console();
  if (console.line_open()) console.WriteDirect("\r\n", Position::kEndOfRun);
  console.WriteDirect(kStopLine, Position::kEndOfRun);
  textio::ExitRun(run.io, 0);
}

void RunProgram(platform::System& system, std::span<const std::string_view> arguments) {
  // The run's record holds every buffer of the run: a block for each of the
  // three files (and one of raw text for an input in UTF-16), the console's
  // block and the list file's marks, 2.1 MB in all. In static
  // storage it is there before the program touches any file, and it is never
  // freed. It is the one object of the run outside a record, kept so because
  // neither other place fits: the stack of a Windows main thread is 1 MB in
  // all, and from the heap a failed allocation would leave no run to report
  // it through.
  static std::optional<Run> run;
  run.emplace(system, arguments);
  RunProgram(*run);
}

void RunProgram(platform::System& system, std::span<char* const> arguments) {
  // Arguments after the third are never taken.
  std::array<std::string_view, kFileNamesNeeded> taken;
  std::size_t count = std::min(arguments.size(), taken.size());
  std::copy_n(arguments.begin(), count, taken.begin());
  RunProgram(system, std::span<const std::string_view>(taken.data(), count));
}

void RunProgram(Run& run) {
  textio::ReportMemoryFailures(run.io);
  if (run.arguments.size() == 1 && run.arguments[0] == kVersionArgument) ShowVersion(run);
  if (run.arguments.size() < kFileNamesNeeded) {
    ShowUsage(run);
    StopRun(run);
  }
  TakeFileName(run, 1, run.FortranFileName);
  TakeFileName(run, 2, run.ErrorFileName);
  TakeFileName(run, 3, run.ListFileName);
  OpenFiles(run);
  listing::Listing listing(run.io, run.fortran_file, run.error_file, run.list_file);
  listing::WriteListing(listing);
  EndRun(run);
}

}  // namespace zento::run
