// The fuzz targets' one check.
#ifndef ZENTO_FUZZ_EXPECT_H_
#define ZENTO_FUZZ_EXPECT_H_

#include <cstdio>
#include <cstdlib>

// A broken expectation is a finding: say which one, then crash so that the
// fuzzer keeps the input.
#define ZENTO_EXPECT(condition)                                                                \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (false)

#endif  // ZENTO_FUZZ_EXPECT_H_
