/*
 * Gathers what the lookup and submission share around a connection: starting the network layer,
 * connecting, and turning failures into message boxes and log lines. The functions keep no state
 * of their own; the channel carries the socket and the deadline flag, and the results tell the
 * caller whether to go on.
 */
#include "remote/connection.h"

#include <string>
#include <string_view>

#include "core/identity.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "settings/log.h"
#include "settings/settings.h"

namespace vcddb {

bool StartNetworkOrTell() {
  if (platform::NetStartup(1, 1) == 0) return true;
  platform::ShowMessageBox(0, "Failed to initialize winsock!", kCaption, platform::MB_OK);
  WriteLog("WSAStartup() failed!");
  return false;
}

void TellRefusedConnection(int error, platform::WindowHandle owner) {
  platform::ShowMessageBox(owner, "Failed to connect to remote server!", kCaption, platform::MB_OK);
  WriteLog("connect() failed %d", error);
}

void LogIfGivenUp(const LineChannel& channel, const char* what) {
  if (channel.deadlinePassed)
    WriteLog("%s given up: the server took more than %lld seconds", what,
             static_cast<long long>(kExchangeTimeoutFactor) * DriverSettings.RemoteTimeout);
}

bool IsRefusal(const char* line) {
  // The tests run left to right and stop at the first mismatch, so a line shorter than three
  // characters is not read past its NUL.
  return line[0] == '5' && line[1] >= '0' && line[1] <= '9' && line[2] >= '0' && line[2] <= '9';
}

void TellServerAnswer(const char* text, const char* line) {
  std::string box = text;
  if (IsRefusal(line)) {
    // The words after the code; the whole line when there are none.
    std::string_view said = line;
    // "500 Unknown email" leaves "Unknown email"; a bare "500" stays whole, so the box has
    // something to quote.
    if (said.size() > 4 && said[3] == ' ') said.remove_prefix(4);
    if (!box.empty() && box.back() != '!' && box.back() != '.') box += '.';
    box += " The server says: " + QuoteServerText(said);
  }
  platform::ShowMessageBox(0, box.c_str(), kCaption, platform::MB_OK);
}

bool ConnectOrTell(LineChannel& channel, const char* name, int port, platform::WindowHandle owner) {
  int error = 0;
  ConnectResult result = ConnectToServer(channel, name, port, error);
  // Other failures show no box here; the caller just gets false.
  if (result == ConnectResult::Refused) TellRefusedConnection(error, owner);
  return result == ConnectResult::Connected;
}

}  // namespace vcddb
