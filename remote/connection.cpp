#include "remote/connection.h"

#include "core/identity.h"
#include "platform/ui.h"
#include "settings/log.h"

namespace vcddb {

void TellRefusedConnection(int error) {
  platform::ShowMessageBox(0, "Failed to connect to remote server!", kCaption, platform::MB_OK);
  WriteLog("connect() failed %d", error);
}

bool ConnectOrTell(LineChannel& channel, const char* name, int port) {
  int error = 0;
  ConnectResult result = ConnectToServer(channel, name, port, error);
  if (result == ConnectResult::Refused) TellRefusedConnection(error);
  return result == ConnectResult::Connected;
}

}  // namespace vcddb
