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

}  // namespace vcddb
