#include "remote/http.h"

#include <string>
#include <string_view>

#include "core/identity.h"
#include "platform/ui.h"
#include "remote/cddb_commands.h"
#include "remote/connection.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "ui/tray.h"

namespace vcddb {

namespace {

constexpr int kHttpPort = 80;

// The request line and the one empty line that ends the request, with no
// header field, in one send. A server may answer and close as soon as it has
// the empty line: nothing more may follow it, or a send would meet the reset
// of the closed connection, and on some systems take the answer with it.
bool SendRequest(LineChannel& channel, const std::string& request) {
  return SendString(channel, request.c_str(), "\r\n\r\n") != -1;
}

// Drops header lines up to and including the empty line that ends them.
bool SkipHeader(LineChannel& channel, char* line) {
  for (;;) {
    if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
    if (line[0] == '\0' || line[0] == '\r' || line[0] == '\n') return true;
  }
}

}  // namespace

HttpTarget ChooseHttpTarget() {
  if ((DriverSettings.Options & OPT_USE_PROXY) != 0)
    return {DriverSettings.RemoteProxyServer, DriverSettings.RemoteProxyPort, true};
  return {DriverSettings.RemoteHTTPServer, kHttpPort, false};
}

bool SendHttpQuery(LineChannel& channel, const HttpTarget& target, const char* command, const char* hello) {
  // The name is resolved before the line that says which way the query goes.
  platform::NetAddress address = 0;
  bool resolved = platform::ResolveHost(target.name, address);
  int resolveError = platform::LastNetError();
  if (target.proxy)
    WriteLog("Query using HTTP proxy on port %d", target.port);
  else
    WriteLog("Query using HTTP");
  if (!resolved) {
    WriteLog("gethostbyname() failed %d", resolveError);
    channel.socket.Close();
    return false;
  }
  int error = 0;
  if (!ConnectToAddress(channel, address, target.port, error)) {
    TellRefusedConnection(error);
    return false;
  }
  if (target.proxy)
    WriteLog("Connected to proxy %s", DriverSettings.RemoteProxyServer);
  else
    WriteLog("Connected to %s", DriverSettings.RemoteHTTPServer);
  TrayUpdate("Vantrel CD Player - Querying...");
  if (!SendRequest(channel, HttpRequestLine(command, hello, target.proxy))) return false;
  char line[kStatusLineSize];
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  std::string_view status(line);
  if (!status.starts_with("HTTP/") || status.size() < 12 || status.substr(9, 3) != "200") {
    platform::ShowMessageBox(0, "URL not found on remote server!", kCaption, platform::MB_OK);
    WriteLog("GET failed %d", platform::LastNetError());
    channel.socket.Close();
    return false;
  }
  return SkipHeader(channel, line);
}

bool SendHttpRead(LineChannel& channel, const HttpTarget& target, const char* category, const char* discId,
                  const char* hello) {
  channel.socket.Close();
  if (!OpenSocket(channel)) return false;
  if (!ConnectOrTell(channel, target.name, target.port)) return false;
  std::string command = ReadCommand(category, discId);
  if (!SendRequest(channel, HttpRequestLine(command.c_str(), hello, target.proxy))) return false;
  char line[kStatusLineSize];
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  std::string_view first(line);
  return !first.starts_with("HTTP/") || SkipHeader(channel, line);
}

}  // namespace vcddb
