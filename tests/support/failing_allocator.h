// A test program's global operator new that can be made to fail once: the
// allocation after the next n throws std::bad_alloc. Link
// tests/support/failing_allocator.cpp into the program's own sources (not
// through a library), so that its operators replace the runtime's.
#pragma once

namespace vcddb::test {

// The nth allocation from now on (counted from 0) throws, once; -1 lets
// every allocation through again, keeping what AllocationFailed says.
void FailAllocationAfter(long n);

// Whether the planned failure has happened since the last FailAllocationAfter(n >= 0).
bool AllocationFailed();

}  // namespace vcddb::test
