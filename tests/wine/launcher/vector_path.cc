// zento.exe's vector paths, for the tests under Wine:
//
//   zento_vector_path.exe
//       shows the path the scans chose when the program started (portable,
//       sse2 or avx2, without a line end): the same choice as zento.exe's,
//       made by the same code on the same processor;
//   zento_vector_path.exe <path> <fortran file> <error file> <output list file>
//       is zento.exe listing on that path; exit status 2 when this processor
//       cannot run it.
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "run/driver.h"
#include "textio/line_scan.h"

namespace {

using zento::textio::VectorPath;

constexpr struct {
  VectorPath path;
  const char* name;
} kPaths[] = {
    {VectorPath::kPortable, "portable"}, {VectorPath::kSse2, "sse2"}, {VectorPath::kAvx2, "avx2"}};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    for (const auto& path : kPaths) {
      if (path.path == zento::textio::ActiveVectorPath()) std::fputs(path.name, stdout);
    }
    return 0;
  }
  bool chosen = false;
  for (const auto& path : kPaths) {
    if (std::string_view(argv[1]) == path.name) chosen = zento::textio::UseVectorPath(path.path);
  }
  if (!chosen || argc != 5) return 2;
  std::vector<std::string_view> arguments(argv + 2, argv + argc);
  zento::run::RunProgram(zento::platform::HostSystem(), arguments);
}
