// DBSave when memory runs out midway: every allocation of a save is made to
// fail in turn, and whichever fails, the save reports failure, the file that
// was there is either untouched or wholly replaced, nothing is left open and
// no temporary file is left in the database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "driver/vcddb.h"
#include "tests/localdb/localdb_fixture.h"
#include "tests/support/failing_allocator.h"

namespace vcddb::test {
namespace {

namespace fs = std::filesystem;

// The descriptors this process has open.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

class OutOfMemoryTest : public LocalDbTest {};

TEST_F(OutOfMemoryTest, ASaveThatRunsOutOfMemoryLeavesNoTemporaryFile) {
  const std::string other = RangeEntry("a1000000", "Keep / Me", {"k"});
  const std::string old = RangeEntry("a1b2c3d4", "Old / One", {"o", "p"});
  struct Case {
    const char* name;
    int type;
    std::string file;    // the file the save writes, under Db()
    std::string before;  // its content before, or empty for none
    int success;         // the result of the save when nothing fails
  } cases[] = {
      {"range file, entry replaced", 1, "rock/a0toaf", other + old, 1},
      {"range file, entry appended", 1, "rock/a0toaf", other, 0},
      {"new range file", 1, "rock/a1TOa1", "", 0},
      {"unix layout", 2, "rock/a1b2c3d4", "old\n", 0},
  };
  for (const Case& c : cases) {
    const std::string path = Db() + "/" + c.file;
    std::string after;               // the content of the save that succeeds
    std::vector<std::string> failed;  // the file's content after each failed save
    int failures = 0;
    for (long n = 0;; ++n) {
      ASSERT_LT(n, 100000) << c.name;
      fs::remove_all(Db());
      MakeDirs(Db() + "/rock");
      if (!c.before.empty()) WriteFile(path, c.before);
      AttachLayout(c.type);
      StageDisc("a1b2c3d4", 2);
      DiscRecord.artist = "New Artist";
      DiscRecord.title = "New Title";
      DiscRecord.trackTitles = {Text("One"), Text("Two")};
      DiscRecord.playOrder = "2 1 2 1 2 1 2 1 2 1";  // longer than a short string holds in place
      CopyToSlot(DiscRecord.category, "rock");

      const std::size_t descriptors = OpenDescriptors();
      FailAllocationAfter(n);
      int result = DBSave();
      FailAllocationAfter(-1);
      EXPECT_EQ(OpenDescriptors(), descriptors) << c.name << ", allocation " << n << ": a file or directory left open";

      for (const std::string& name : Temps(Db() + "/rock"))
        ADD_FAILURE() << c.name << ", allocation " << n << ": " << name << " left";
      if (!AllocationFailed()) {
        EXPECT_EQ(result, c.success) << c.name;
        after = ReadFile(path);
        DetachDriver();
        break;
      }
      ++failures;
      EXPECT_EQ(result, -1) << c.name << ", allocation " << n;
      failed.push_back(FileExists(path) ? ReadFile(path) : "");
      EXPECT_EQ(Value(DiscRecord.playOrder), "2 1 2 1 2 1 2 1 2 1") << c.name << ", allocation " << n;  // blanks again
      DetachDriver();
    }
    EXPECT_GT(failures, 0) << c.name;
    EXPECT_NE(after.find("DTITLE=New Artist / New Title"), std::string::npos) << c.name;
    EXPECT_NE(after.find("PLAYORDER=2,1,2,1,2,1,2,1,2,1"), std::string::npos) << c.name;
    // The old file or the whole new one, never anything between.
    for (std::size_t i = 0; i < failed.size(); ++i)
      EXPECT_TRUE(failed[i] == c.before || failed[i] == after) << c.name << ", allocation " << i << ":\n" << failed[i];
  }
}

}  // namespace
}  // namespace vcddb::test
