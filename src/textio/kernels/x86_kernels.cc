// The kernels of an x86 processor, 64-bit or 32-bit, best first. This file is compiled without
// any instruction set's flags: it decides which of them this processor runs.
#include "textio/line_kernel.h"

namespace zento::textio {

extern const LineKernel kAvx512Kernel;
extern const LineKernel kAvx2Kernel;
extern const LineKernel kSse2Kernel;
extern const LineKernel kScalarKernel;

namespace {

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
}

bool HasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

bool Always() {
  return true;
}

constexpr BuiltKernel kKernels[] = {
    {&kAvx512Kernel, HasAvx512},
    {&kAvx2Kernel, HasAvx2},
    {&kSse2Kernel, HasSse2},
    {&kScalarKernel, Always},
};

}  // namespace

std::span<const BuiltKernel> BuiltLineKernels() {
  return kKernels;
}

}  // namespace zento::textio
