// Hints to the processor about memory that will be read or written soon.
#pragma once

#if !defined(__GNUC__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

namespace splyx::platform {

/// Asks the processor to start bringing the memory at `address` into its cache, so that a
/// read of it a little later need not wait as long. Only a hint: it never faults, and where
/// the compiler offers no way to give it, it does nothing.
inline void prefetch_for_reading(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#elif defined(_M_X64) || defined(_M_IX86)
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
  static_cast<void>(address);
#endif
}

/// prefetch_for_reading, for memory that will be written soon.
inline void prefetch_for_writing(void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address, 1);
#elif defined(_M_X64) || defined(_M_IX86)
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
  static_cast<void>(address);
#endif
}

}  // namespace splyx::platform
