#include "tests/support/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// While at or above 0, the number of allocations still allowed; the one after
// them throws, once.
long allocationsLeft = -1;
bool allocationFailed = false;

void* Allocate(std::size_t size) {
  if (allocationsLeft == 0) {
    allocationsLeft = -1;
    allocationFailed = true;
    throw std::bad_alloc();
  }
  if (allocationsLeft > 0) --allocationsLeft;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace vcddb::test {

void FailAllocationAfter(long n) {
  if (n >= 0) allocationFailed = false;
  allocationsLeft = n;
}

bool AllocationFailed() { return allocationFailed; }

}  // namespace vcddb::test

// Every form of the global operators, so that no allocation of this program
// passes another allocator than the one its release goes to.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
