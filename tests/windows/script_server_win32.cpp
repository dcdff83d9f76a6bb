// The scripted server of tests/remote on Windows Sockets: the same
// conversations, one per accepted connection, on 127.0.0.1. The server holds
// its own start of the socket layer, so the driver's clean-up after a lookup
// never pulls the sockets from under it.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "tests/remote/script_player.h"
#include "tests/remote/script_server.h"
#include "platform/testing/seams.h"

namespace vcddb::test {

namespace {

SOCKET Handle(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

}  // namespace

namespace script_socket {

bool WaitIn(int fd, int ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Handle(fd), &readable);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

int Accept(int listener) {
  SOCKET accepted = accept(Handle(listener), nullptr, nullptr);
  return accepted == INVALID_SOCKET ? -1 : static_cast<int>(accepted);
}

bool SendAll(int fd, const char* data, std::size_t length) {
  return send(Handle(fd), data, static_cast<int>(length), 0) == static_cast<int>(length);
}

long Receive(int fd, char* buffer, std::size_t size) { return recv(Handle(fd), buffer, static_cast<int>(size), 0); }

void Close(int fd) { closesocket(Handle(fd)); }

}  // namespace script_socket

ScriptServer::ScriptServer(std::vector<Conversation> conversations) : conversations_(std::move(conversations)) {
  WSADATA data{};
  WSAStartup(MAKEWORD(1, 1), &data);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  listener_ = listener == INVALID_SOCKET ? -1 : static_cast<int>(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 8);
  int size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

ScriptServer::~ScriptServer() { Stop(); }

void ScriptServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) {
    closesocket(Handle(listener_));
    WSACleanup();
  }
  listener_ = -1;
}

namespace {

bool TestResolve(const char* name, platform::NetAddress& address) {
  for (const char* known : {"cddb.test", "www.cddb.test", "proxy.test", "127.0.0.1"}) {
    if (std::strcmp(name, known) == 0) {
      address = htonl(INADDR_LOOPBACK);
      return true;
    }
  }
  return false;
}

}  // namespace

void InstallTestResolver() { platform::SetResolverHook(TestResolve); }

// A connected socket cannot take another's handle here (see platform/win32/net.cpp):
// tests that redirect connects are POSIX-only.
void RedirectConnects(int) {}
int LastConnectPort() { return 0; }

}  // namespace vcddb::test
