/*
 * Opens listening sockets on the loopback address and steers the driver's lookups and connects to
 * them through the platform's test hooks. A ScriptServer opens its listener, then starts the
 * thread that plays the conversations; a test hands port() to RedirectConnects, and from then on
 * RedirectedConnect dials that port whatever the driver asked for. The port to dial and the port
 * last asked for are file-level variables shared by the hook and the functions that set or read
 * them.
 */
#include "tests/remote/script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "tests/remote/script_player.h"
#include "platform/testing/seams.h"

namespace vcddb::test {

namespace script_socket {

bool WaitIn(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

int Accept(int listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

bool SendAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer into an
    // error return; without it SIGPIPE would end the test process.
    ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

long Receive(int fd, char* buffer, std::size_t size) { return recv(fd, buffer, size, 0); }

void Close(int fd) { close(fd); }

}  // namespace script_socket

int ListenOnLoopback(std::uint16_t port, int backlog, int& boundPort) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, backlog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(listener);
    return -1;
  }
  boundPort = ntohs(address.sin_port);
  return listener;
}

ScriptServer::ScriptServer(std::vector<Conversation> conversations) : conversations_(std::move(conversations)) {
  // The listener must exist before the thread starts: port_ is then fixed for the caller, and an
  // early client waits in the backlog.
  listener_ = ListenOnLoopback(0, 8, port_);
  thread_ = std::thread([this] { Run(); });
}

ScriptServer::~ScriptServer() { Stop(); }

void ScriptServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // Closed after the join, so the thread is done with it. The -1 lets the destructor call Stop
  // again without a second close.
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

namespace {

int redirectPort = 0;
int lastConnectPort = 0;

bool TestResolve(const char* name, platform::NetAddress& address) {
  for (const char* known : {"cddb.test", "www.cddb.test", "proxy.test", "127.0.0.1"}) {
    if (std::strcmp(name, known) == 0) {
      address = htonl(INADDR_LOOPBACK);
      return true;
    }
  }
  return false;
}

int RedirectedConnect(platform::NetAddress, std::uint16_t port) {
  // Noted before the connect, so a refused attempt is recorded too.
  lastConnectPort = port;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(redirectPort));
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void InstallTestResolver() { platform::SetResolverHook(TestResolve); }

void RedirectConnects(int port) {
  redirectPort = port;
  platform::SetConnectHook(port != 0 ? RedirectedConnect : nullptr);
}

int LastConnectPort() { return lastConnectPort; }

}  // namespace vcddb::test
