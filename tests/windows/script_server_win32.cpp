// The scripted server of tests/remote on Windows Sockets: the same
// conversations, one per accepted connection, on 127.0.0.1. The server holds
// its own start of the socket layer, so the driver's clean-up after a lookup
// never pulls the sockets from under it.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstring>

#include "tests/remote/script_server.h"

namespace vcddb::test {

namespace {

constexpr int kPatienceMs = 5000;

SOCKET Handle(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

bool WaitIn(int fd, int ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Handle(fd), &readable);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

bool ReadOne(int fd, char& c) {
  if (!WaitIn(fd, kPatienceMs)) return false;
  return recv(Handle(fd), &c, 1, 0) == 1;
}

bool SendAll(int fd, const char* data, int length) {
  return send(Handle(fd), data, length, 0) == length;
}

}  // namespace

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

void ScriptServer::Run() {
  for (const Conversation& conversation : conversations_) {
    int fd = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      if (WaitIn(listener_, 20)) {
        SOCKET accepted = accept(Handle(listener_), nullptr, nullptr);
        if (accepted != INVALID_SOCKET) fd = static_cast<int>(accepted);
        break;
      }
    }
    if (fd < 0) return;
    received_.emplace_back();
    Serve(fd, conversation, received_.back());
  }
}

void ScriptServer::Serve(int fd, const Conversation& conversation, std::string& got) {
  bool open = true;
  for (const Step& step : conversation) {
    if (!open) break;
    switch (step.kind) {
      case Step::Send:
        if (!SendAll(fd, step.text.data(), static_cast<int>(step.text.size()))) open = false;
        break;
      case Step::Drip:
        for (char c : step.text) {
          if (!SendAll(fd, &c, 1)) {
            open = false;
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        break;
      case Step::ReadLine:
      case Step::ReadRequest: {
        const std::string end = step.kind == Step::ReadLine ? "\n" : "\r\n\r\n";
        std::string part;
        char c;
        while (open && (part.size() < end.size() || part.compare(part.size() - end.size(), end.size(), end) != 0)) {
          if (!ReadOne(fd, c)) open = false;
          else part += c;
        }
        got += part;
        break;
      }
      case Step::Close:
        closesocket(Handle(fd));
        return;
    }
  }
  char buffer[4096];
  while (open && WaitIn(fd, kPatienceMs)) {
    int n = recv(Handle(fd), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  closesocket(Handle(fd));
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
