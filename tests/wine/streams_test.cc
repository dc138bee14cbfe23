// The Windows build started under Wine from a Unix shell, which points its
// standard streams at the inputs: refused exactly as on the Linux build,
// though Wine tells no volume for such a stream.
#include <gtest/gtest.h>

#include <string>

#include "run/stream_cases.h"
#include "support/program.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

TEST(WindowsStandardStreams, AnInputThatAStreamWritesIsRefusedBeforeAnythingHappens) {
  PrepareWine();
  for (const StreamCase& c : StreamCases()) {
    StreamFixture f;
    Outcome run = RunShell(std::string("exec \"") + ZENTO_WINE + "\" \"" + ZENTO_WINDOWS_BINARY +
                               "\" a.for e.err " + c.command,
                           f.dir.path());
    ExpectRefused(f.dir, run, c);
  }
}

}  // namespace
}  // namespace zento::testing
