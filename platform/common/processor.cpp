// The processor's features, asked of the processor itself (cpuid, and the
// system's register state through xgetbv, as the compiler's own check does)
// once, then filtered through the seam, where a test platform can turn them
// off.
#include "platform/processor.h"

#include "platform/common/seams.h"

namespace platform {

namespace {

bool Detected(ProcessorFeature feature) {
#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
  // __builtin_cpu_supports checks the system's support for the registers
  // too: AVX2 is "no" on a system that does not save them (Windows XP).
  static const bool sse2 = __builtin_cpu_supports("sse2") != 0;
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  switch (feature) {
    case ProcessorFeature::Sse2: return sse2;
    case ProcessorFeature::Avx2: return avx2;
  }
  return false;
#else
  (void)feature;
  return false;
#endif
}

}  // namespace

bool ProcessorHas(ProcessorFeature feature) { return Detected(feature) && !seams::ProcessorFeatureOff(feature); }

}  // namespace platform
