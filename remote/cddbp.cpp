/*
 * Opens the dialogue strictly in turn: connect, pause, greeting, hello, then an optional proto
 * exchange. Each command is followed by the read of its one answer line, which keeps the channel
 * in step. A single line buffer serves every answer, so each is judged before the next read
 * replaces it.
 */
#include "remote/cddbp.h"

#include <string>

#include "core/identity.h"
#include "net/connection.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "ui/tray.h"

namespace vcddb {

namespace {

bool Refused(LineChannel& channel, const char* line) {
  WriteLog("Remote server denies clients for the moment");
  TellServerAnswer("Remote server denies clients for the moment", line, true);
  channel.socket.Close();
  return false;
}

// Asks for the protocol level of the settings. 201 is the server's "OK,
// CDDB protocol level now: 6"; 502 says it speaks that level already. Any
// other answer leaves the dialogue at level 1, where the server started it.
bool AskLevel(LineChannel& channel, int wanted, int& level, char* line) {
  level = kProtocolLevelLatin1;
  if (SendString(channel, ("proto " + std::to_string(wanted)).c_str()) == -1) return false;
  // No whole answer ends the lookup, while a refused level is still an answer and returns true.
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  if (HasCode(line, "201") || HasCode(line, "502"))
    level = wanted;
  else
    WriteLog("Protocol level %d refused; the lookup goes on at level 1", wanted);
  return true;
}

}  // namespace

bool OpenCddbpDialogue(LineChannel& channel, const char* hello, int& level) {
  WriteLog("Query normal");
  if (!ConnectOrTell(channel, DriverSettings.RemoteServer, DriverSettings.RemotePort, "RemoteServer")) return false;
  WriteLog("Connected to %s", DriverSettings.RemoteServer);
  platform::SleepMs(kGreetingPauseMs);
  char line[kStatusLineSize];
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  // A 201 greeting means that the client may read but not post, which is enough for a lookup.
  if (!HasCode(line, "200") && !HasCode(line, "201")) return Refused(channel, line);
  WriteLog("Connection ok!");
  if (SendString(channel, (std::string("cddb hello ") + hello).c_str()) == -1) return false;
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  if (!HasCode(line, "200")) return Refused(channel, line);
  // Needed because AskLevel is skipped when level 1 is configured, and level would then keep the
  // caller's value.
  level = kProtocolLevelLatin1;
  if (DriverSettings.ProtocolLevel != kProtocolLevelLatin1 &&
      !AskLevel(channel, DriverSettings.ProtocolLevel, level, line))
    return false;
  TrayUpdate("Vantrel CD Player - Querying...");
  return true;
}

}  // namespace vcddb
