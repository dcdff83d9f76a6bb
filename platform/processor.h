// The processor's instruction sets beyond the build's own floor (i686 on
// 32-bit Windows, x86-64 on Linux), for the code that takes wider
// instructions only where the processor has them.
#pragma once

namespace platform {

enum class ProcessorFeature {
  Sse2,  // 16-byte integer vectors
  Avx2,  // 32-byte integer vectors, with the system saving their registers
};

// Whether the processor running this process has feature, and the system
// lets a program use it. A test platform can say no to either (so that the
// code behind a check runs on a machine that has the feature as on one that
// lacks it); it never says yes to what the processor lacks.
bool ProcessorHas(ProcessorFeature feature);

}  // namespace platform
