// Connecting to a server or proxy, as both ways of the query and both ways
// of the submission do it.
#pragma once
#include <string_view>

#include "net/line_channel.h"
#include "platform/ui.h"

namespace vcddb {

// Starts the network layer; when it fails to start, the user is told
// ("Failed to initialize winsock!", no owner) and the log says so. The
// caller that got true shuts the layer down (NetCleanup).
bool StartNetworkOrTell();

// Connects the channel's socket; a refused connection is shown to the user
// ("Failed to connect to remote server!", over owner) and then logged with
// its error code. False on any failure, with the socket closed.
bool ConnectOrTell(LineChannel& channel, const char* name, int port, platform::WindowHandle owner = 0);

// The box and the log line of a refused connection.
void TellRefusedConnection(int error, platform::WindowHandle owner = 0);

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
// (QuoteServerText), so that the user learns what to change.
void TellServerAnswer(const char* text, const char* line);

}  // namespace vcddb
