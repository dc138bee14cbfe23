#include "textio/line_kernel.h"

namespace zento::textio {
namespace {

const LineKernel* BestKernel() {
  std::span<const BuiltKernel> built = BuiltLineKernels();
#ifdef ZENTO_LINE_KERNEL
  // A build that measures one kernel (bench/run.sh) starts with it.
  for (const BuiltKernel& row : built) {
    if (row.kernel->name == ZENTO_LINE_KERNEL && row.runs_here()) return row.kernel;
  }
#endif
  for (const BuiltKernel& row : built) {
    if (row.runs_here()) return row.kernel;
  }
  return built.back().kernel;
}

}  // namespace

bool RunsEverywhere() {
  return true;
}

const LineKernel* active_line_kernel = BestKernel();

bool UseVectorPath(std::string_view kernel_name) {
  for (const BuiltKernel& row : BuiltLineKernels()) {
    if (row.kernel->name != kernel_name) continue;
    if (!row.runs_here()) return false;
    active_line_kernel = row.kernel;
    return true;
  }
  return false;
}

}  // namespace zento::textio
