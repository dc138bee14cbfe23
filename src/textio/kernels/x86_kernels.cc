// The kernels of an x86 processor, 64-bit or 32-bit, best first. This file is
// compiled without any instruction set's flags: it decides which of them this
// processor runs.
#include "textio/line_kernel.h"

namespace zento::textio {

#ifdef __x86_64__  // a 32-bit build has no AVX-512 kernel (CMakeLists.txt)
extern const LineKernel kAvx512Kernel;
#endif
extern const LineKernel kAvx2Kernel;
extern const LineKernel kSse2Kernel;
extern const LineKernel kScalarKernel;

namespace {

#ifdef __x86_64__
bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("bmi2");
}
#endif

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
}

bool HasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

// AVX-512 comes after AVX2: on a processor that has both it measured no
// faster. bench/run.sh on an AMD EPYC (Zen 4), 4,000,000 lines, wall time of
// the AVX-512 kernel as a ratio to AVX2's, medians of 11 to 21 alternating
// pairs, load average 2: base case 1.01, message on every line 1.02,
// echo-heavy 1.06. Its masks come straight from the comparisons, but the
// lines are too short for its wider vectors, and they are what it saves on.
constexpr BuiltKernel kKernels[] = {
    {&kAvx2Kernel, HasAvx2},
#ifdef __x86_64__
    {&kAvx512Kernel, HasAvx512},
#endif
    {&kSse2Kernel, HasSse2},
    {&kScalarKernel, RunsEverywhere},
};

}  // namespace

std::span<const BuiltKernel> BuiltLineKernels() {
  return kKernels;
}

}  // namespace zento::textio
