#include "remote/remote_query.h"

namespace vcddb {

// The remote query is not built yet: every query is a miss.
int QueryRemoteServer() { return 0; }

}  // namespace vcddb
