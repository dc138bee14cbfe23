// The program's run order: usage text or the three file names, then file
// setup, the listing and the end of the run.
#ifndef ZENTO_RUN_DRIVER_H_
#define ZENTO_RUN_DRIVER_H_

#include <span>
#include <string_view>

#include "platform/system.h"
#include "run/run.h"

namespace zento::run {

// Runs ZENTO on the arguments (without the program's own name) and ends the
// process with its exit status.
[[noreturn]] void RunProgram(platform::System& system, std::span<const std::string_view> arguments);
[[noreturn]] void RunProgram(platform::System& system, std::span<char* const> arguments);

// The same, on a run record that the caller has made (and may have set up,
// as a test sets a small block size).
[[noreturn]] void RunProgram(Run& run);

// Copies argument `number` (counted from 1) into the field: its first 64
// characters, padded with blanks.
void TakeFileName(const Run& run, int number, FileNameField& field);

void ShowUsage(Run& run);

// The regular end of a run: the console line ended, the stop line, status 0.
[[noreturn]] void StopRun(Run& run);

}  // namespace zento::run

#endif  // ZENTO_RUN_DRIVER_H_
