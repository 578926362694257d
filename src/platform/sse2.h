// Whether the build may use the SSE2 vector instructions, and their declarations when it may.
#pragma once

// Every x86-64 processor has them; g++ and clang say so with __SSE2__, MSVC with _M_X64.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SPLYX_HAVE_SSE2 1
#endif
