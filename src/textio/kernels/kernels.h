// Every line kernel, declared once: each kernel file defines its own, and the
// table of the kernels built for this processor (line_kernel.cc) names them,
// so the compiler sees that both mean the same object. A kernel that this
// processor family does not build is declared and never named.
#ifndef ZENTO_TEXTIO_KERNELS_KERNELS_H_
#define ZENTO_TEXTIO_KERNELS_KERNELS_H_

#include "textio/line_kernel.h"

namespace zento::textio {

extern const LineKernel kAvx2Kernel;      // avx2.cc
extern const LineKernel kAvx512Kernel;    // avx512.cc, 64-bit x86 only
extern const LineKernel kSse2Kernel;      // sse2.cc
extern const LineKernel kNeonKernel;      // neon.cc
extern const LineKernel kPortableKernel;  // portable.cc, every processor

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_KERNELS_KERNELS_H_
