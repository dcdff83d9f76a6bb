// Every export when memory runs out midway: each allocation of a call is made
// to fail in turn, and whichever fails, the export returns its failure result
// (or what it returns anyway) instead of letting anything escape into the
// host's process, and the next call works again.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/vcddb.h"
#include "platform/host_cdaudio.h"
#include "platform/ui.h"
#include "resources/module_resources.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/failing_allocator.h"

namespace vcddb::test {
namespace {

class ExportGuardTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    MakeDirs(dir.path() + "/db/rock");
    WriteFile(dir.path() + "/db/rock/0d012c02",
              "# xmcd\nDISCID=0d012c02\nDTITLE=An Artist / A Title\nTTITLE0=One\nTTITLE1=Two\n");
    WriteFile(dir.ProfilePath(), "[CDDB]\nLOGFILE=1\nType=2\nOptions=5\nPath=" + dir.path() +
                                     "/db\nRemoteServer=\nEmailServer=\n");
    AttachDriver(&kModuleResources);  // with the dialog templates
    std::string error;
    ASSERT_TRUE(platform::OpenVirtualDisc("1 2 22651 150 13650", device, error)) << error;
  }
  void TearDown() override {
    platform::CloseCdDevice(device);
    DriverTest::TearDown();
  }

  // Runs call with the nth allocation failing, for n = 0, 1, ... until a run
  // in which none failed; ok(result, failed) judges each run's result.
  // prepare, run before each call, may allocate freely.
  template <typename Call, typename Ok>
  void EveryAllocation(const char* name, Call call, Ok ok, std::function<void()> prepare = [] {}) {
    for (long n = 0;; ++n) {
      ASSERT_LT(n, 100000) << name;
      prepare();
      FailAllocationAfter(n);
      auto result = call();
      FailAllocationAfter(-1);
      EXPECT_TRUE(ok(result, AllocationFailed())) << name << ", allocation " << n << ": result " << result;
      if (!AllocationFailed()) break;
    }
  }

  platform::CdDevice device = 0;
};

TEST_F(ExportGuardTest, NoExportLetsAnOutOfMemoryEscape) {
  auto any = [](auto, bool) { return true; };
  EveryAllocation("DBGetDiscID", [&] { return DBGetDiscID(device, nullptr); },
                  [](int r, bool failed) { return failed ? r == 0 || r == 2 : r == 1; });
  EveryAllocation("DBGetInfo", [] {
    char key[16] = "ARTIST";
    char buffer[256];
    return DBGetInfo(0, key, buffer);
  }, any);
  EveryAllocation("DBSetInfo", [] {
    char key[16] = "ARTIST";
    return DBSetInfo("0d012c02", key, "A much longer artist name than any short string holds");
  }, [](int r, bool) { return r != 0; });
  EveryAllocation("DBGetTrackTitles", [] {
    char** titles = DBGetTrackTitles(0, 2);
    bool got = titles != nullptr;
    DBFreeTrackTitles(titles, 2);
    return got;
  }, [](bool got, bool failed) { return got != failed; });
  EveryAllocation("DBSetTrackTitles", [] {
    char one[] = "The first title, long enough to need a block of its own";
    char two[] = "The second title, long enough to need a block of its own";
    char* titles[] = {one, two};
    return DBSetTrackTitles(0, titles, 2);
  }, [](int r, bool) { return r == 2; });
  // A save the failure stopped never says "saved", and one that worked does.
  EveryAllocation("DBSave", [] { return DBSave(); }, [](int r, bool failed) {
    return (failed ? r == -1 : r == 0) && (LastOutcome.word == OutcomeWord::Saved) == (r == 0);
  });
  // No server is set: a box says so. Failing, it answers what the last
  // lookup found.
  EveryAllocation("DBInternetGet", [] { return DBInternetGet(); },
                  [](int r, bool failed) { return failed ? r == 0 || r == 1 : r == 0; });
  // Failing, the dialog gives the failure result, never Cancel's 0, and is
  // gone: a dialog left standing would own the next call's boxes and dialogs.
  EveryAllocation("DBProperties", [] {
    int result = DBProperties(0);
    EXPECT_EQ(platform::ActiveWindow(), 0u) << "a dialog was left standing";
    return result;
  }, [](int r, bool failed) { return failed ? r == -1 : r == 0; },
                  [] { platform::testing::Ui().dialogScript = {"press 2"}; });
  EveryAllocation("DBInternetSend", [] {
    DBInternetSend(0);
    return 0;
  }, any, [] { platform::testing::Ui().answers = {platform::IDYES}; });
  EveryAllocation("DBAckVersion", [] { return DBAckVersion(1, 0, 0); }, [](int r, bool) { return r == 0; });
  EveryAllocation("DBGetVersion", [] {
    char buffer[1024];
    return DBGetVersion(buffer);
  }, [](int r, bool) { return r > 0; });

  // And the driver works on afterwards: the lookup finds what the save stored.
  char key[16] = "ARTIST";
  char buffer[256];
  EXPECT_EQ(DBGetDiscID(device, nullptr), 1);
  DBGetInfo(0, key, buffer);
  EXPECT_STREQ(buffer, "A much longer artist name than any short string holds");
}

}  // namespace
}  // namespace vcddb::test
