// The kernels of a processor family that has no vector kernel of its own:
// the scalar one alone.
#include "textio/line_kernel.h"

namespace zento::textio {

extern const LineKernel kScalarKernel;

namespace {

constexpr BuiltKernel kKernels[] = {
    {&kScalarKernel, RunsEverywhere},
};

}  // namespace

std::span<const BuiltKernel> BuiltLineKernels() {
  return kKernels;
}

}  // namespace zento::textio
