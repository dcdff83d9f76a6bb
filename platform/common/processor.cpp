// The processor's features, asked of the processor itself (cpuid, and the
// system's register state through xgetbv) at the first question, then
// filtered through the seam, where a test platform can turn them off. Not
// the compiler's __builtin_cpu_supports: it brings the runtime's probe of
// every feature into each program at its start, which a program that never
// searches a file would pay for too (cpuid is slow where a hypervisor
// answers it).
#include "platform/processor.h"

#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define VCDDB_PROCESSOR_X86 1
#endif

#include "platform/common/seams.h"

namespace platform {

namespace {

#if defined(VCDDB_PROCESSOR_X86)
struct Features {
  bool sse2 = false;
  bool avx2 = false;
};

Features Detect() {
  Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid says no on a processor without cpuid (an i486).
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  f.sse2 = (d & bit_SSE2) != 0;
  // AVX2 needs the system to save the 32-byte registers (XCR0 bits 1 and 2),
  // which Windows XP, for one, does not.
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return f;
  unsigned low = 0, high = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));  // xgetbv
  if ((low & 6) != 6) return f;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return f;
  f.avx2 = (b & bit_AVX2) != 0;
  return f;
}

bool Detected(ProcessorFeature feature) {
  static const Features features = Detect();
  switch (feature) {
    case ProcessorFeature::Sse2: return features.sse2;
    case ProcessorFeature::Avx2: return features.avx2;
  }
  return false;
}
#else
bool Detected(ProcessorFeature) { return false; }
#endif

}  // namespace

bool ProcessorHas(ProcessorFeature feature) { return Detected(feature) && !seams::ProcessorFeatureOff(feature); }

}  // namespace platform
