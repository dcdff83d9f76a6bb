#include "remote/cddbp.h"

#include <cstring>
#include <string>

#include "core/identity.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "remote/connection.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "ui/tray.h"

namespace vcddb {

namespace {

// The greeting is read only after this pause behind the connect.
constexpr unsigned kGreetingPauseMs = 200;

bool Refused(LineChannel& channel) {
  WriteLog("Remote server denies clients for the moment");
  platform::ShowMessageBox(0, "Remote server denies clients for the moment", kCaption, platform::MB_OK);
  channel.socket.Close();
  return false;
}

bool StartsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

}  // namespace

bool OpenCddbpDialogue(LineChannel& channel, const char* hello) {
  WriteLog("Query normal");
  if (!ConnectOrTell(channel, DriverSettings.RemoteServer, DriverSettings.RemotePort)) return false;
  WriteLog("Connected to %s", DriverSettings.RemoteServer);
  platform::SleepMs(kGreetingPauseMs);
  char line[kStatusLineSize];
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  if (!StartsWith(line, "200") && !StartsWith(line, "201")) return Refused(channel);
  WriteLog("Connection ok!");
  if (SendString(channel, (std::string("cddb hello ") + hello).c_str()) == -1) return false;
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  if (!StartsWith(line, "200")) return Refused(channel);
  TrayUpdate("Vantrel CD Player - Querying...");
  return true;
}

}  // namespace vcddb
