// The rewrite of a range file in one reading (RewriteRange) when the file
// changes under it: what was read past the replaced entry is copied again
// from a second reading, and a second reading that finds the file shorter
// stops the rewrite, so that no entry after the replaced one is lost.
#include <gtest/gtest.h>

#include <string>

#include "localdb/range_rewrite.h"
#include "platform/files.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

class RangeRewriteTest : public LocalDbTest {};

TEST_F(RangeRewriteTest, ASecondReadingThatFindsTheFileShorterStopsTheRewrite) {
  const std::string before = RangeEntry("a1000000", "Before / Disc", {"b"});
  const std::string old = RangeEntry("a1b2c3d4", "Old / One", {"o"});
  const std::string after = RangeEntry("a1eeeeee", "After / Disc", {"a"}) + RangeEntry("a1ffffff", "Last / Disc", {"l"});
  const std::string file = before + old + after;
  struct Case {
    const char* name;
    std::string again;  // the file as the second reading finds it
    RewriteStatus status;
  } cases[] = {
      {"the same file", file, RewriteStatus::Done},
      {"cut in the entries after the old one", before + old + after.substr(0, after.size() / 2),
       RewriteStatus::ReadFailed},
      {"cut where the old entry ends", before + old, RewriteStatus::ReadFailed},
  };
  const std::string first = dir.path() + "/first", second = dir.path() + "/second", written = dir.path() + "/written";
  WriteFile(first, file);
  for (const Case& c : cases) {
    WriteFile(second, c.again);
    platform::File in = platform::OpenFile(first, platform::OpenMode::Read);
    platform::File again = platform::OpenFile(second, platform::OpenMode::Read);
    platform::File out = platform::OpenFile(written, platform::OpenMode::Replace);
    ASSERT_TRUE(in.is_open() && again.is_open() && out.is_open());
    RewriteRequest request{"a1b2c3d4", [](std::string& entry, const char* lineEnd) {
                             entry += std::string("# xmcd") + lineEnd + "DISCID=a1b2c3d4" + lineEnd + "DTITLE=New" + lineEnd;
                           },
                           std::nullopt};
    const RewriteResult result = RewriteRange(in, again, out, request);
    EXPECT_EQ(result.status, c.status) << c.name;
    ASSERT_TRUE(out.Close()) << c.name;
    if (c.status == RewriteStatus::Done) {
      EXPECT_EQ(ReadFile(written), before + "#FILENAME=a1b2c3d4\n# xmcd\nDISCID=a1b2c3d4\nDTITLE=New\n" + after) << c.name;
    }
  }
}

}  // namespace
}  // namespace vcddb::test
