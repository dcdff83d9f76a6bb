// Arbitrary server bytes as the answer to the HTTP submission's POST, over a
// socket pair: the status line, the header, the CDDB answer in the body. The
// first byte picks the submission mode (bit 0: submit, else test) and
// whether it goes through the proxy (bit 1). The server's end shuts its
// sending side behind its bytes, so every wait ends at once. Whatever the
// answer, the user is told at most once, in the driver's own words and with
// the server's text quoted as text, and the connection is closed.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/disc_record.h"
#include "core/identity.h"
#include "driver/lifecycle.h"
#include "platform/net.h"
#include "platform/testing/doubles.h"
#include "platform/testing/seams.h"
#include "settings/settings.h"
#include "submit/http_submit.h"
#include "tests/support/staged_disc.h"
#include "fuzz/common/scratch_directory.h"
#include "fuzz/common/served_bytes.h"

namespace {

std::string answer;
int serverEnd = -1;

int Serve(platform::NetAddress, std::uint16_t) { return fuzz::ServeBytes(answer, serverEnd); }

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::AttachServedDriver(Serve);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vcddb;
  if (size == 0 || size > 200000) return 0;
  const unsigned mode = data[0];
  answer.assign(reinterpret_cast<const char*>(data + 1), size - 1);

  Settings& s = DriverSettings;
  s.Options = (mode & 2) ? OPT_USE_PROXY : 0;
  s.RemoteTimeout = 1;
  s.LOGFILE = std::getenv("FUZZ_SUBMIT_LOG") != nullptr;  // to see one run's exchange
  std::snprintf(s.RemoteHTTPServer, sizeof s.RemoteHTTPServer, "www.cddb.test");
  std::snprintf(s.RemoteProxyServer, sizeof s.RemoteProxyServer, "proxy.test");
  s.RemoteProxyPort = 8080;
  std::snprintf(s.SubmitURL, sizeof s.SubmitURL, "%s", "");
  std::snprintf(s.SubmitMethod, sizeof s.SubmitMethod, "%s", kSubmitByHttp);
  std::snprintf(s.SubmitMode, sizeof s.SubmitMode, "%s", (mode & 1) ? kSubmitModeSubmit : kSubmitModeTest);
  std::snprintf(s.EmailAddress, sizeof s.EmailAddress, "me@example.org");
  platform::testing::ResetUi();

  test::StageDisc("0d012c02", {150, 13650}, 302);
  DiscRecord.artist = "An Artist";
  DiscRecord.title = "A Title";
  DiscRecord.trackTitles = {Text("One"), Text("Two")};
  CopyToSlot(DiscRecord.category, "rock");

  const int before = OpenDescriptors();
  SubmitByHttp(0x4711, "0d012c02");
  if (serverEnd >= 0) close(serverEnd);
  serverEnd = -1;
  if (OpenDescriptors() != before) __builtin_trap();  // the driver's end is closed

  const auto& boxes = platform::testing::Ui().boxes;
  if (boxes.size() > 1) __builtin_trap();
  for (const platform::testing::BoxCall& box : boxes) {
    if (box.caption != kCaption || box.owner != 0x4711) __builtin_trap();
    // What the server sent comes quoted, never as lines or controls of its own.
    for (unsigned char c : box.text)
      if (c < 0x20 || c == 0x7f) __builtin_trap();
  }
  return 0;
}
