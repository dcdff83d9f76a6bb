// A lock on the system's critical section, for the Windows builds: the
// compilers' win32 thread model, which is what ships, has no std::mutex.
// Locked through std::lock_guard as a mutex is.
#pragma once
#include <windows.h>

namespace platform::win32 {

class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void lock() { EnterCriticalSection(&section_); }
  void unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

}  // namespace platform::win32
