/*
 * Connects to a server and turns what goes wrong into an outcome for the caller, with a message
 * box or a log line in some cases. ConnectOrTell makes the connection and picks the report that
 * fits the failure. Once a server has answered, TellServerAnswer reports its line, with IsRefusal
 * deciding how it is worded.
 */
#include "net/connection.h"

#include <string>
#include <string_view>

#include "core/identity.h"
#include "core/outcome.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "settings/log.h"
#include "settings/settings.h"

namespace vcddb {

namespace {

// Names that stand for no server: the driver's own list holds only such
// placeholders, and the names reserved for examples resolve nowhere.
bool IsPlaceholder(std::string_view name) {
  for (const char* known : KnownServers)
    if (name == known) return true;
  for (const char* known : KnownHTTPServers)
    if (name == known) return true;
  // The leading dot makes the suffix match whole labels: "cddb.example.com" is caught,
  // "myexample.com" is not.
  for (std::string_view suffix : {".example", ".invalid", ".example.com", ".example.org", ".example.net"})
    if (name.ends_with(suffix)) return true;
  return false;
}

}  // namespace

bool StartNetworkOrTell() {
  if (platform::NetStartup(1, 1) == 0) return true;
  SetOutcome(OutcomeWord::Failed, "Failed to initialize winsock! (" + platform::NetErrorText(platform::LastNetError()) +
                                      ")");
  platform::ShowMessageBox(0, "Failed to initialize winsock!", kCaption, platform::MB_OK);
  WriteLog("WSAStartup() failed!");
  return false;
}

void TellUnresolved(const char* name, const char* setting, int error) {
  const std::string where = SettingsPlace();
  std::string reason;
  // The empty name is tested first, then the placeholder; the network error is quoted only for a
  // name that could have been real. This report sets the outcome alone, with no box and no log
  // line.
  if (name[0] == '\0')
    reason = std::string(setting) + " is empty: set it to a server's name " + where;
  else if (IsPlaceholder(name))
    reason = std::string("the server name ") + name + " (" + setting +
             ") is a placeholder, which names no server: set " + setting + " to a CDDB server " + where;
  else
    reason = std::string("the server name ") + name + " (" + setting + ") does not resolve (" +
             platform::NetErrorText(error) + "): set " + setting + " " + where;
  SetOutcome(OutcomeWord::Failed, reason);
}

void TellRefusedConnection(const char* name, int port, int error, platform::WindowHandle owner) {
  SetOutcome(OutcomeWord::Failed, std::string("Failed to connect to remote server! (") + name + ", port " +
                                      std::to_string(port) + ": " + platform::NetErrorText(error) + ")");
  platform::ShowMessageBox(owner, "Failed to connect to remote server!", kCaption, platform::MB_OK);
  WriteLog("connect() failed %d", error);
}

void LogIfGivenUp(const LineChannel& channel, const char* what) {
  // The factor is widened first, so the product is a long long, as %lld requires.
  if (channel.deadlinePassed)
    WriteLog("%s given up: the server took more than %lld seconds", what,
             static_cast<long long>(kExchangeTimeoutFactor) * DriverSettings.RemoteTimeout);
}

bool IsRefusal(const char* line) {
  // The tests run left to right and stop at the terminating null, so a line as short as "5" is not
  // read past its end.
  return line[0] == '5' && line[1] >= '0' && line[1] <= '9' && line[2] >= '0' && line[2] <= '9';
}

void TellServerAnswer(const char* text, const char* line, bool refusal) {
  std::string box = text;
  // Ends the caller's sentence before the server's words are added.
  if (!box.empty() && box.back() != '!' && box.back() != '.') box += '.';
  std::string reason;
  if (IsRefusal(line)) {
    // The words after the code; the whole line when there are none.
    std::string_view said = line;
    // "501 Denied" is quoted as "Denied"; "501" alone or "501-Denied" is quoted whole.
    if (said.size() > 4 && said[3] == ' ') said.remove_prefix(4);
    box += " The server says: " + QuoteServerText(said);
    reason = box;
  } else {
    // An answer that is no refusal goes into the outcome only; the box goes back to the caller's
    // text, without the added full stop.
    reason = box + " The server answered: " + QuoteServerText(line);
    box = text;
  }
  // A caller can pass refusal to have an answer outside the 5xx codes count as refused; the
  // wording above still follows the line itself.
  SetOutcome(refusal || IsRefusal(line) ? OutcomeWord::Refused : OutcomeWord::ServerError, reason);
  SetServerAnswer(line);
  platform::ShowMessageBox(0, box.c_str(), kCaption, platform::MB_OK);
}

bool ConnectOrTell(LineChannel& channel, const char* name, int port, const char* setting,
                   platform::WindowHandle owner) {
  int error = 0;
  ConnectResult result = ConnectToServer(channel, name, port, error);
  // The two failures take their error from different places: the last network error for an
  // unresolved name, the value ConnectToServer filled in for a refusal. Any other failure returns
  // false with no report from here.
  if (result == ConnectResult::NoSuchHost) TellUnresolved(name, setting, platform::LastNetError());
  if (result == ConnectResult::Refused) TellRefusedConnection(name, port, error, owner);
  return result == ConnectResult::Connected;
}

}  // namespace vcddb
