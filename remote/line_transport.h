// One line in and one line out over a connected TCP socket: the layer under
// the CDDB dialogue and the SMTP submission.
#pragma once
#include "platform/net.h"
#include "platform/ui.h"

namespace vcddb {

// A socket that is closed when it goes out of scope. Close() leaves it
// invalid, so a socket that the line operations have closed is never closed
// again and is seen as gone by its owner.
class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(platform::Socket socket) : socket_(socket) {}
  ~SocketHandle() { Close(); }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  SocketHandle(SocketHandle&& other) noexcept : socket_(other.Release()) {}
  SocketHandle& operator=(SocketHandle&& other) noexcept {
    if (this != &other) {
      Close();
      socket_ = other.Release();
    }
    return *this;
  }

  platform::Socket get() const { return socket_; }
  bool valid() const { return socket_ != platform::kInvalidSocket; }
  void Close() {
    if (valid()) platform::CloseSocket(socket_);
    socket_ = platform::kInvalidSocket;
  }
  platform::Socket Release() {
    platform::Socket s = socket_;
    socket_ = platform::kInvalidSocket;
    return s;
  }

 private:
  platform::Socket socket_ = platform::kInvalidSocket;
};

// Capacities the callers pass: status and header lines, list and entry lines.
inline constexpr int kStatusLineSize = 1024;
inline constexpr int kEntryLineSize = 8192;

// Reads one line into line (capacity bytes, the NUL included), without its LF;
// a CR before the LF stays. Waits at most 10 x RemoteTimeout idle intervals of
// 100 ms for the whole line. Returns 1 for a whole line; 0 on time-out, on a
// peer that has closed the connection, or on a failing socket: the socket is
// then closed unless keepOpen is non-zero, and line keeps the part received.
// A line longer than the buffer keeps what fits; the rest up to its LF is
// dropped, so the next call starts at the next line.
int GetString(SocketHandle& socket, char* line, int capacity, int keepOpen);

// Sends text and a single LF. Returns 1, or -1 when a send fails; the socket
// is then closed.
int SendString(SocketHandle& socket, const char* text);

// A new TCP socket in socket; false, with "socket() failed %d" logged, when
// there is none.
bool OpenSocket(SocketHandle& socket);

// Resolves name and connects socket to port. On failure the socket is closed
// and false returned: a name that does not resolve is logged, a refused
// connection also shown to the user in a box that owner owns.
bool ConnectToServer(SocketHandle& socket, const char* name, int port, platform::WindowHandle owner);

// Replaces every blank of text by "+", in place, for an HTTP query string.
void SpacesToPlus(char* text);

}  // namespace vcddb
