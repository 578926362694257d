#include "platform/byte_vectors.h"

namespace splyx::platform {

instruction_set widest_instruction_set() {
#ifdef SPLYX_HAS_AVX2_FORM
  // The processor's identification is read once; the searches ask for every view.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) return instruction_set::avx2;
#endif
  return instruction_set::baseline;
}

}  // namespace splyx::platform
