// The processor's features, then filtered through the seam, where a test
// platform can turn them off. On Linux the C library has asked the
// processor already, at the process's start, and keeps the answers; on
// Windows the processor itself is asked (cpuid, and the system's register
// state through xgetbv) at the first question. Not the compiler's
// __builtin_cpu_supports: it brings the runtime's probe of every feature
// into each program at its start, which a program that never searches a
// file would pay for too. cpuid is slow where a hypervisor answers it (some
// microseconds each), so no answer is asked for twice.
#include "platform/processor.h"

#include <climits>  // __GLIBC__, where there is one

#if defined(__x86_64__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
#include <sys/platform/x86.h>
#define VCDDB_PROCESSOR_GLIBC 1
#elif (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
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
#elif defined(VCDDB_PROCESSOR_GLIBC)
// "Active": the processor has it and the system saves its registers (for
// AVX2, the 32-byte ones in XCR0), as the cpuid path above checks.
bool Detected(ProcessorFeature feature) {
  switch (feature) {
    case ProcessorFeature::Sse2: return CPU_FEATURE_ACTIVE(SSE2);
    case ProcessorFeature::Avx2: return CPU_FEATURE_ACTIVE(AVX2);
  }
  return false;
}
#else
bool Detected(ProcessorFeature) { return false; }
#endif

}  // namespace

bool ProcessorHas(ProcessorFeature feature) { return Detected(feature) && !seams::ProcessorFeatureOff(feature); }

}  // namespace platform
