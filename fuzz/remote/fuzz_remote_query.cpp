// Arbitrary server bytes fed to the remote query over a socket pair.
// The first byte picks the way (bit 0 HTTP, bit 1 through a proxy), the
// protocol level (bit 2: 6, else 1) and the chooser's answer (the rest); the rest is what the server sends, the second HTTP
// connection's bytes behind the first "\0\xff". The server's end shuts its
// sending side behind its bytes, so every wait ends at once.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/disc_record.h"
#include "driver/lifecycle.h"
#include "platform/net.h"
#include "platform/testing/doubles.h"
#include "remote/remote_query.h"
#include "settings/settings.h"
#include "tests/support/staged_disc.h"
#include "toc/disc_toc.h"
#include "platform/host_ui.h"
#include "platform/testing/seams.h"
#include "fuzz/common/scratch_directory.h"
#include "fuzz/common/served_bytes.h"

namespace {

std::vector<std::string> pending;  // one per connection still to be made
std::vector<int> serverEnds;       // open until the query is over, so the driver's sends succeed

int ServeNext(platform::NetAddress, std::uint16_t) {
  if (pending.empty()) return -1;
  int serverEnd = -1;
  const int driverEnd = fuzz::ServeBytes(pending.front(), serverEnd);
  if (driverEnd < 0) return -1;
  serverEnds.push_back(serverEnd);
  pending.erase(pending.begin());
  return driverEnd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::AttachServedDriver(ServeNext);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 200000) return 0;
  const unsigned mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t split = rest.find(std::string_view("\0\xff", 2));
  pending.assign({std::string(rest.substr(0, split))});
  if (split != std::string_view::npos) pending.emplace_back(rest.substr(split + 2));

  using namespace vcddb;
  DriverSettings.Options = (mode & 1) ? OPT_USE_HTTP | ((mode & 2) ? OPT_USE_PROXY : 0) : 0;
  DriverSettings.ProtocolLevel = (mode & 4) ? kProtocolLevelUtf8 : kProtocolLevelLatin1;
  DriverSettings.RemoteTimeout = 1;
  std::snprintf(DriverSettings.RemoteServer, sizeof DriverSettings.RemoteServer, "cddb.test");
  std::snprintf(DriverSettings.RemoteHTTPServer, sizeof DriverSettings.RemoteHTTPServer, "www.cddb.test");
  std::snprintf(DriverSettings.RemoteProxyServer, sizeof DriverSettings.RemoteProxyServer, "proxy.test");
  DriverSettings.RemotePort = 888;
  DriverSettings.RemoteProxyPort = 8080;
  DriverSettings.LOGFILE = std::getenv("FUZZ_REMOTE_LOG") != nullptr;  // to see one run's dialogue
  platform::testing::ResetUi();
  // 0: OK on the first candidate; 1..: that candidate (past the end: none);
  // the top value cancels.
  const int choice = static_cast<int>(mode >> 3);
  platform::testing::Ui().standingChoice = choice == 31 ? platform::kChoiceCancel : choice;

  test::StageDisc("2a038403", {150, 20000, 40000}, 900);

  QueryRemoteServer();
  if (std::strcmp(DiscToc.discId, "2a038403") != 0) std::abort();  // restored on every path
  pending.clear();
  for (int fd : serverEnds) close(fd);
  serverEnds.clear();
  return 0;
}
