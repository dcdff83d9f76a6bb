// The lookup on a remote CDDB server.
#pragma once

namespace vcddb {

// Looks the current disc up on the configured server; 1 when its entry was
// read into the record.
int QueryRemoteServer();

}  // namespace vcddb
