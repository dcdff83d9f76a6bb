// A DLL below the floor of Windows XP on an i686, twice over, for the checks
// of check_floor.py to find: it imports GetTickCount64 (Vista and later), and
// Scaled, built with SSE2 math as the toolchain once built every object, runs
// SSE2 instructions outside any feature check. CountZeros is built for SSE2
// by its target attribute and called where the processor has it, which the
// check must let be.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <emmintrin.h>
#include <windows.h>

extern "C" __declspec(dllexport) ULONGLONG Uptime() { return GetTickCount64(); }

#pragma GCC push_options
#pragma GCC target("sse2,fpmath=sse")
extern "C" __declspec(dllexport) int Scaled(unsigned ms) { return static_cast<int>(ms * 0.075); }
#pragma GCC pop_options

__attribute__((target("sse2"))) int CountZeros(const char* bytes) {
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128()))));
}

extern "C" __declspec(dllexport) int ZerosIn(const char* bytes) {
  return __builtin_cpu_supports("sse2") ? CountZeros(bytes) : -1;
}
