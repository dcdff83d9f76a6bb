// A directory listing that runs out of memory midway closes its search: each
// allocation of a listing is made to fail in turn, and no handle stays
// open.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace {
int allocationsLeft = -1;  // -1: no limit
}

void* operator new(std::size_t size) {
  if (allocationsLeft == 0) throw std::bad_alloc();
  if (allocationsLeft > 0) --allocationsLeft;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vcddb::test {
namespace {

// The handle value the next open would get: the lowest free slot of the
// process's handle table, which a handle left open keeps taken.
std::uintptr_t NextHandle() {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(event);
  return reinterpret_cast<std::uintptr_t>(event);
}

TEST(WindowsOutOfMemoryTest, ListingClosesItsSearchWhenAnEntryCannotBeStored) {
  TempDir dir;
  for (const char* name : {"00to1f", "20to3f", "40to5f", "a-rather-long-name-that-needs-its-own-allocation"})
    WriteFile(dir.path() + "\\" + name, "x");
  std::vector<platform::DirEntry> entries;
  // Once in full first, and one failure: what the system opens for its first
  // search and its first exception stays open.
  ASSERT_TRUE(platform::ListDirectory(dir.path(), entries));
  allocationsLeft = 0;
  EXPECT_THROW(platform::ListDirectory(dir.path(), entries), std::bad_alloc);
  allocationsLeft = -1;
  bool completed = false;
  for (int n = 0; n < 100 && !completed; ++n) {
    SCOPED_TRACE(n);
    entries.clear();
    entries.shrink_to_fit();
    const std::uintptr_t before = NextHandle();
    allocationsLeft = n;
    try {
      completed = platform::ListDirectory(dir.path(), entries);
    } catch (const std::bad_alloc&) {
    }
    allocationsLeft = -1;
    EXPECT_EQ(NextHandle(), before) << "a search left open";
  }
  EXPECT_TRUE(completed);
  EXPECT_EQ(entries.size(), 4u);
}

TEST(WindowsOutOfMemoryTest, UniqueFileLeavesNothingOpenWhenMemoryRunsOut) {
  TempDir dir;
  std::string path;
  ASSERT_TRUE(platform::CreateUniqueFile(dir.path(), "V_", path));
  allocationsLeft = 0;
  EXPECT_THROW(platform::CreateUniqueFile(dir.path(), "V_", path), std::bad_alloc);
  allocationsLeft = -1;
  bool completed = false;
  for (int n = 0; n < 100 && !completed; ++n) {
    SCOPED_TRACE(n);
    const std::uintptr_t before = NextHandle();
    allocationsLeft = n;
    try {
      completed = platform::CreateUniqueFile(dir.path(), "V_", path);
    } catch (const std::bad_alloc&) {
    }
    allocationsLeft = -1;
    EXPECT_EQ(NextHandle(), before) << "a token or file left open";
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace vcddb::test
