// The kernels of an ARM64 processor, best first: NEON is part of every one,
// so the scalar kernel is there for the tests to compare with.
#include "textio/line_kernel.h"

namespace zento::textio {

extern const LineKernel kNeonKernel;
extern const LineKernel kScalarKernel;

namespace {

constexpr BuiltKernel kKernels[] = {
    {&kNeonKernel, RunsEverywhere},
    {&kScalarKernel, RunsEverywhere},
};

}  // namespace

std::span<const BuiltKernel> BuiltLineKernels() {
  return kKernels;
}

}  // namespace zento::textio
