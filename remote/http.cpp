#include "remote/http.h"

#include <string>
#include <string_view>

#include "core/identity.h"
#include "core/outcome.h"
#include "net/connection.h"
#include "net/http_message.h"
#include "platform/ui.h"
#include "remote/cddb_commands.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "ui/tray.h"

namespace vcddb {

namespace {

// The request line and the Host field: a server that serves several names
// from one address (as the public CDDB service does) refuses a request that
// does not say which one it is for. Through a proxy it is the CDDB server's
// name, the one in the request line, which the proxy passes on.
bool SendRequest(LineChannel& channel, const std::string& requestLine) {
  return SendHttpRequest(channel, {requestLine, HostField(DriverSettings.RemoteHTTPServer)});
}

}  // namespace

HttpTarget ChooseHttpTarget() {
  if ((DriverSettings.Options & OPT_USE_PROXY) != 0)
    return {DriverSettings.RemoteProxyServer, DriverSettings.RemoteProxyPort, true, "RemoteProxyServer"};
  return {DriverSettings.RemoteHTTPServer, kHttpPort, false, "RemoteHTTPServer"};
}

bool SendHttpQuery(LineChannel& channel, const HttpTarget& target, const char* command, const char* hello,
                   int level) {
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
    TellUnresolved(target.name, target.setting, resolveError);
    channel.socket.Close();
    return false;
  }
  int error = 0;
  if (!ConnectToAddress(channel, address, target.port, error)) {
    TellRefusedConnection(target.name, target.port, error);
    return false;
  }
  if (target.proxy)
    WriteLog("Connected to proxy %s", DriverSettings.RemoteProxyServer);
  else
    WriteLog("Connected to %s", DriverSettings.RemoteHTTPServer);
  TrayUpdate("Vantrel CD Player - Querying...");
  if (!SendRequest(channel, HttpRequestLine(command, hello, target.proxy, level))) return false;
  char line[kStatusLineSize];
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  if (!HttpStatusIs200(line)) {
    SetOutcome(OutcomeWord::ServerError, "URL not found on remote server! The server answered " +
                                             QuoteServerText(line) + " for " + DriverSettings.RemoteHTTPPath +
                                             " on " + DriverSettings.RemoteHTTPServer +
                                             " (RemoteHTTPPath, RemoteHTTPServer)");
    SetServerAnswer(line);
    platform::ShowMessageBox(0, "URL not found on remote server!", kCaption, platform::MB_OK);
    WriteLog("GET failed %d", platform::LastNetError());
    channel.socket.Close();
    return false;
  }
  return SkipHttpHeader(channel, line);
}

bool SendHttpRead(LineChannel& channel, const HttpTarget& target, const char* category, const char* discId,
                  const char* hello, int level) {
  channel.socket.Close();
  if (!OpenSocket(channel)) return false;
  if (!ConnectOrTell(channel, target.name, target.port, target.setting)) return false;
  std::string command = ReadCommand(category, discId);
  if (!SendRequest(channel, HttpRequestLine(command.c_str(), hello, target.proxy, level))) return false;
  char line[kStatusLineSize];
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
  std::string_view first(line);
  return !first.starts_with("HTTP/") || SkipHttpHeader(channel, line);
}

}  // namespace vcddb
