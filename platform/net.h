// Sockets, in the shape of Windows Sockets 1.1.
#pragma once

namespace platform {

// Starts the socket layer, asking for the given version. Returns 0 on success.
int NetStartup(int major, int minor);
void NetCleanup();

}  // namespace platform
