// The CDDB protocol over one TCP connection (CDDBP): RemoteServer at
// RemotePort, one line for each command and answer.
#pragma once
#include "net/line_channel.h"

namespace vcddb {

// Connects, takes the greeting and says hello. True when the channel is
// ready for the query; false when the lookup ends here: the user has been
// told where the server refused, the log has the rest, the socket is closed.
bool OpenCddbpDialogue(LineChannel& channel, const char* hello);

}  // namespace vcddb
