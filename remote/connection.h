// Connecting to a CDDB server or proxy, as both ways of the query do it.
#pragma once
#include "net/line_channel.h"

namespace vcddb {

// Connects the channel's socket; a refused connection is shown to the user
// ("Failed to connect to remote server!", no owner) and then logged with its
// error code. False on any failure, with the socket closed.
bool ConnectOrTell(LineChannel& channel, const char* name, int port);

// The box and the log line of a refused connection.
void TellRefusedConnection(int error);

// True when a server's answer line has a code of the 5xx class: the server
// refuses the command for a reason its text gives ("500 Unknown developer
// email ..." to a hello it does not know).
bool IsRefusal(const char* line);

// The box of an answer that ends the lookup: text, and when the server's
// answer is a refusal, what the server says after its code, quoted
// (QuoteServerText), so that the user learns what to change.
void TellServerAnswer(const char* text, const char* line);

}  // namespace vcddb
