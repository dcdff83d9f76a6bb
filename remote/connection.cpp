#include "remote/connection.h"

#include <string>
#include <string_view>

#include "core/identity.h"
#include "platform/ui.h"
#include "settings/log.h"

namespace vcddb {

void TellRefusedConnection(int error) {
  platform::ShowMessageBox(0, "Failed to connect to remote server!", kCaption, platform::MB_OK);
  WriteLog("connect() failed %d", error);
}

bool IsRefusal(const char* line) {
  return line[0] == '5' && line[1] >= '0' && line[1] <= '9' && line[2] >= '0' && line[2] <= '9';
}

void TellServerAnswer(const char* text, const char* line) {
  std::string box = text;
  if (IsRefusal(line)) {
    // The words after the code; the whole line when there are none.
    std::string_view said = line;
    if (said.size() > 4 && said[3] == ' ') said.remove_prefix(4);
    if (!box.empty() && box.back() != '!' && box.back() != '.') box += '.';
    box += " The server says: " + QuoteServerText(said);
  }
  platform::ShowMessageBox(0, box.c_str(), kCaption, platform::MB_OK);
}

bool ConnectOrTell(LineChannel& channel, const char* name, int port) {
  int error = 0;
  ConnectResult result = ConnectToServer(channel, name, port, error);
  if (result == ConnectResult::Refused) TellRefusedConnection(error);
  return result == ConnectResult::Connected;
}

}  // namespace vcddb
