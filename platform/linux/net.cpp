/*
 * Gives the program blocking IPv4 TCP sockets and name lookup. A connection goes from ResolveHost
 * through CreateTcpSocket and ConnectSocket to the calls that send, wait and receive, and ends in
 * CloseSocket. Failures leave their code in a per-thread variable that success does not clear, so
 * LastNetError means something only right after a failed call. Lookup, connect and send first ask
 * the seams, which may answer in the system's place.
 */
#include "platform/net.h"
#include "platform/common/seams.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The error of the last failing call, as WSAGetLastError keeps it per thread.
thread_local int lastError = 0;

int Fail(int error) {
  lastError = error;
  return -1;
}

int Descriptor(Socket socket) { return static_cast<int>(socket); }

// Takes only the full four-part form and leaves address alone otherwise; the result is in network
// byte order, as ConnectSocket needs it.
bool ParseDotted(const char* text, NetAddress& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text, &parsed) != 1) return false;
  address = parsed.s_addr;
  return true;
}

}  // namespace

// POSIX sockets need no start-up: the socket layer is always there (but
// for a test platform that makes it fail).
int NetStartup(int, int) {
  int error = 0;
  // A seam that fails without naming an error gets ENETDOWN, so a failure is not recorded as 0.
  if (seams::FailNetOp(seams::NetOp::Startup, error)) return Fail(error != 0 ? error : ENETDOWN);
  return 0;
}

void NetCleanup() {
  int ignored = 0;
  seams::FailNetOp(seams::NetOp::Cleanup, ignored);  // counted only
}

bool ResolveHost(const char* name, NetAddress& address) {
  if (name == nullptr) {
    lastError = EAI_NONAME;
    return false;
  }
  bool resolved = false;
  // The seam's answer is final: a name it declares unknown does not go on to the real lookup.
  if (seams::AnswerLookup(name, address, resolved)) {
    if (!resolved) lastError = EAI_NONAME;
    return resolved;
  }
  if (ParseDotted(name, address)) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = getaddrinfo(name, nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    // EAI_SYSTEM only says that the reason is in errno.
    lastError = status == EAI_SYSTEM ? errno : status;
    return false;
  }
  // The AF_INET hint makes this cast valid. The first address is copied out before the list is
  // freed.
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

Socket CreateTcpSocket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(errno);
    return kInvalidSocket;
  }
  // The line layer sends a line and its LF as two sends; without this the
  // LF would wait for the peer's delayed acknowledgement.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

int ConnectSocket(Socket socket, NetAddress address, std::uint16_t port) {
  std::intptr_t connected = -1;
  if (seams::AnswerConnect(address, port, connected)) {
    if (connected < 0) return Fail(ECONNREFUSED);
    int fd = static_cast<int>(connected);
    // Puts the ready connection under the number the caller already holds: with socket 5 and
    // connected 9, 5 becomes the connection and 9 is closed.
    int moved = dup3(fd, Descriptor(socket), O_CLOEXEC);
    // Saved first, since close may overwrite errno.
    int error = errno;
    close(fd);
    return moved < 0 ? Fail(error) : 0;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = address;
  for (;;) {
    if (connect(Descriptor(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return 0;
    if (errno != EINTR) return Fail(errno);
  }
}

int BytesWaiting(Socket socket, unsigned long& count) {
  int waiting = 0;
  if (ioctl(Descriptor(socket), FIONREAD, &waiting) != 0) return Fail(errno);
  count = waiting < 0 ? 0 : static_cast<unsigned long>(waiting);
  return 0;
}

int ReceiveBytes(Socket socket, char* buffer, int length, bool peek) {
  for (;;) {
    // 0 for a nonzero length means the peer has finished sending.
    ssize_t n = recv(Descriptor(socket), buffer, static_cast<std::size_t>(length), peek ? MSG_PEEK : 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return Fail(errno);
  }
}

int SendBytes(Socket socket, const char* data, int length) {
  int error = 0;
  if (seams::FailNetOp(seams::NetOp::Send, error)) return Fail(error != 0 ? error : ENETDOWN);
  int sent = 0;
  while (sent < length) {
    // Without MSG_NOSIGNAL, a send to a closed connection would raise SIGPIPE, which ends the
    // process by default. If 600 of 1000 bytes are taken, the next round sends 400 from data +
    // 600.
    ssize_t n = send(Descriptor(socket), data + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    sent += static_cast<int>(n);
  }
  return length;
}

int CloseSocket(Socket socket) {
  if (close(Descriptor(socket)) != 0) return Fail(errno);
  return 0;
}

// Returns 1 also on hang-up or error, which the next receive then reports. A signal counts as a
// timeout, so 0 may come early.
int WaitReadable(Socket socket, int timeoutMs) {
  pollfd entry{Descriptor(socket), POLLIN, 0};
  int n = poll(&entry, 1, timeoutMs);
  if (n < 0 && errno != EINTR) return Fail(errno);
  seams::SocketWaitEnded(timeoutMs, n <= 0);
  return n > 0 ? 1 : 0;
}

int LastNetError() { return lastError; }

std::string NetErrorText(int error) {
  // A name lookup's codes (getaddrinfo's, negative here) are not errno's.
  if (error < 0) return gai_strerror(error);
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

int LocalHostName(char* name, int size) {
  if (size <= 0) return Fail(EINVAL);
  if (gethostname(name, static_cast<std::size_t>(size)) != 0) return Fail(errno);
  // gethostname need not terminate a name that fills the buffer.
  name[size - 1] = '\0';
  return 0;
}

}  // namespace platform
