// A server that has sent its bytes and no more: one end of a socket pair
// holds them, what fits of them, with its sending side shut behind them, so
// that every wait of the driver's at the other end ends at once.
#pragma once
#include <sys/socket.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/lifecycle.h"
#include "fuzz/common/scratch_directory.h"
#include "platform/net.h"
#include "platform/testing/seams.h"

namespace fuzz {

// The driver's end, or -1; serverEnd is the server's, which stays open (so
// that the driver's sends succeed) until the caller closes it.
inline int ServeBytes(std::string_view bytes, int& serverEnd) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  int size = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fds[1], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;  // the rest doesn't fit: the server stops there
    sent += static_cast<std::size_t>(n);
  }
  shutdown(fds[1], SHUT_WR);
  serverEnd = fds[1];
  return fds[0];
}

// The driver attached with its files in the scratch directory, every host
// name resolving, and each connect answered by connect (ServeBytes).
inline void AttachServedDriver(platform::ConnectHook connect) {
  const std::string dir = ScratchDirectory();
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  vcddb::AttachDriver(nullptr);
  platform::SetResolverHook([](const char*, platform::NetAddress& address) {
    address = 0x0100007f;
    return true;
  });
  platform::SetConnectHook(connect);
}

}  // namespace fuzz
