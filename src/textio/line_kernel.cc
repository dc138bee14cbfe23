#include "textio/line_kernel.h"

#include "textio/kernels/kernels.h"

#if defined(ZENTO_KERNEL_AVX2) || defined(ZENTO_KERNEL_AVX512)
#include <cpuid.h>
#endif

namespace zento::textio {
namespace {

// Which kernels this build has is CMakeLists.txt's choice (zento_line_kernel
// defines ZENTO_KERNEL_<NAME> here for each); this file is compiled without
// any instruction set's flags, so it can test which of them the processor
// runs before any is used.
#if defined(ZENTO_KERNEL_AVX2) || defined(ZENTO_KERNEL_AVX512)
// The bit instructions the AVX2 and AVX-512 kernels are compiled with:
// BMI1's trailing count, BMI2's low bits, the leading count and the count
// of bits set. Not every compiler's __builtin_cpu_supports knows the leading
// count, so it is read where the processor tells it: bit 5 of ECX of the
// extended leaf 0x80000001.
bool HasBitInstructions() {
  __builtin_cpu_init();
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  constexpr unsigned kLeadingCount = 1U << 5;
  bool leading_count =
      __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & kLeadingCount) != 0;
  return leading_count && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
}
#endif

#if defined(ZENTO_KERNEL_AVX512)
bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         HasBitInstructions();
}
#endif

#if defined(ZENTO_KERNEL_AVX2)
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && HasBitInstructions();
}
#endif

#if defined(ZENTO_KERNEL_SSE2)
// Every x86-64 processor has SSE2; a 32-bit one may not.
bool HasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}
#endif

// NEON is part of every ARM64 processor, and the portable kernel needs
// nothing.
bool RunsEverywhere() {
  return true;
}

// The kernels built here, best first. AVX-512 comes after AVX2: on a
// processor that has both it measured no faster. bench/run.sh on an AMD EPYC
// (Zen 4), 4,000,000 lines, wall time of the AVX-512 kernel as a ratio to
// AVX2's, medians of 11 to 21 alternating pairs, load average 2: base case
// 1.01, message on every line 1.02, echo-heavy 1.06. Its masks come straight
// from the comparisons, but the lines are too short for its wider vectors,
// and they are what it saves on.
constexpr BuiltKernel kKernels[] = {
#if defined(ZENTO_KERNEL_AVX2)
    {&kAvx2Kernel, HasAvx2},
#endif
#if defined(ZENTO_KERNEL_AVX512)
    {&kAvx512Kernel, HasAvx512},
#endif
#if defined(ZENTO_KERNEL_SSE2)
    {&kSse2Kernel, HasSse2},
#endif
#if defined(ZENTO_KERNEL_NEON)
    {&kNeonKernel, RunsEverywhere},
#endif
    {&kPortableKernel, RunsEverywhere},
};

const LineKernel* BestKernel() {
#ifdef ZENTO_LINE_KERNEL
  // A build that measures one kernel (bench/run.sh) starts with it.
  for (const BuiltKernel& row : kKernels) {
    if (row.kernel->name == ZENTO_LINE_KERNEL && row.runs_here()) return row.kernel;
  }
#endif
  // The last, the portable kernel, runs everywhere.
  const BuiltKernel* row = kKernels;
  while (!row->runs_here()) ++row;
  return row->kernel;
}

}  // namespace

std::span<const BuiltKernel> BuiltLineKernels() {
  return kKernels;
}

const LineKernel* active_line_kernel = BestKernel();

bool UseLineKernel(std::string_view kernel_name) {
  for (const BuiltKernel& row : kKernels) {
    if (row.kernel->name != kernel_name) continue;
    if (!row.runs_here()) return false;
    active_line_kernel = row.kernel;
    return true;
  }
  return false;
}

}  // namespace zento::textio
