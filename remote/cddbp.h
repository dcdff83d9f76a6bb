// The CDDB protocol over one TCP connection (CDDBP): RemoteServer at
// RemotePort, one line for each command and answer.
#pragma once
#include "net/line_channel.h"

namespace vcddb {

// The greeting is read only after this pause behind the connect.
inline constexpr unsigned kGreetingPauseMs = 200;

// Connects, takes the greeting, says hello and, when ProtocolLevel asks for
// more than level 1, asks for that level. True when the channel is ready for
// the query, with level the protocol level the server now speaks (1 when it
// refused the one asked for); false when the lookup ends here: the user has
// been told where the server refused, the log has the rest, the socket is
// closed.
bool OpenCddbpDialogue(LineChannel& channel, const char* hello, int& level);

}  // namespace vcddb
