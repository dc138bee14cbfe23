#include "run/driver.h"

#include "listing/listing.h"
#include "listing/listing_merge.h"
#include "run/file_setup.h"
#include "textio/console.h"
#include "textio/run_end.h"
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

}  // namespace

void TakeFileName(const Run& run, int number, FileNameField& field) {
  std::string_view argument = run.arguments[static_cast<std::size_t>(number - 1)];
  textio::FillField(field, textio::FirstCharacters(argument, kFileNameFieldLength));
}

void ShowUsage(Run& run) {
  for (const UsageLine& line : kUsage) textio::ShowText(run.io, line.text, line.position);
}

void StopRun(Run& run) {
  if (run.io.console.line_open) textio::WriteDirect(run.io, "\r\n", Position::kEndOfRun);
  textio::WriteDirect(run.io, kStopLine, Position::kEndOfRun);
  textio::ExitRun(run.io, 0);
}

void RunProgram(platform::System& system, std::span<const std::string_view> arguments) {
  Run run(system, arguments);
  RunProgram(run);
}

void RunProgram(Run& run) {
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
