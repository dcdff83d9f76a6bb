#include "platform/net.h"

namespace platform {

// POSIX sockets need no start-up: the socket layer is always there.
int NetStartup(int, int) { return 0; }
void NetCleanup() {}

}  // namespace platform
