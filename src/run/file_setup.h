// File setup and the end of a run: the fortran file and the error file are
// opened, the output list file is made anew, and all three are closed at the
// end.
#ifndef ZENTO_RUN_FILE_SETUP_H_
#define ZENTO_RUN_FILE_SETUP_H_

#include <string_view>

#include "run/run.h"
#include "textio/text_file.h"

namespace zento::run {

// Opens the fortran file (unit 10) and the error file (unit 11), removes an
// old output list file, and creates the output list file (unit 12) new and
// empty.
void OpenFiles(Run& run);

// Closes the fortran file, the error file and the output list file, in this
// order, keeping them, and stops the run.
[[noreturn]] void EndRun(Run& run);

}  // namespace zento::run

#endif  // ZENTO_RUN_FILE_SETUP_H_
