// Connecting to a server or proxy, as both ways of the query and both ways
// of the submission do it. Each failure here is told: to the user in a box
// where the driver has always shown one, and in the outcome record
// (core/outcome.h) always, with the name, the setting it came from and the
// system's words.
#pragma once
#include <string_view>

#include "net/line_channel.h"
#include "platform/ui.h"

namespace vcddb {

// Starts the network layer; when it fails to start, the user is told
// ("Failed to initialize winsock!", no owner) and the log says so. The
// caller that got true shuts the layer down (NetCleanup).
bool StartNetworkOrTell();

// Connects the channel's socket to name, the value of the setting of that
// name (RemoteServer, EmailServer, ...); a refused connection is shown to the
// user ("Failed to connect to remote server!", over owner) and then logged
// with its error code. False on any failure, with the socket closed.
bool ConnectOrTell(LineChannel& channel, const char* name, int port, const char* setting,
                   platform::WindowHandle owner = 0);

// The outcome of a name that did not resolve (error: the resolver's code).
void TellUnresolved(const char* name, const char* setting, int error);

// The box, the log line and the outcome of a refused connection.
void TellRefusedConnection(const char* name, int port, int error, platform::WindowHandle owner = 0);

// The log line of an exchange (what: "Remote lookup", "Submission") that its
// deadline ended.
void LogIfGivenUp(const LineChannel& channel, const char* what);

// True when a server's answer line begins with code ("200").
inline bool HasCode(const char* line, std::string_view code) { return std::string_view(line).starts_with(code); }

// True when a server's answer line has a code of the 5xx class: the server
// refuses the command for a reason its text gives ("500 Unknown developer
// email ..." to a hello it does not know).
bool IsRefusal(const char* line);

// The box of an answer that ends the lookup: text, and when the server's
// answer is a refusal, what the server says after its code, quoted
// (QuoteServerText), so that the user learns what to change. The outcome is
// "refused" for a refusal (or when refusal says the answer is one, as a
// greeting that turns clients away), else "server-error", with the server's
// answer.
void TellServerAnswer(const char* text, const char* line, bool refusal = false);

}  // namespace vcddb
