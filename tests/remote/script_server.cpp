#include "tests/remote/script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vcddb::test {

namespace {

// How long the server waits for the client at any one point; a test that
// hangs fails instead of waiting for ever.
constexpr int kPatienceMs = 5000;

bool WaitIn(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// One byte at a time, so that nothing behind the line is taken from the
// client's next request.
bool ReadOne(int fd, char& c) {
  if (!WaitIn(fd, kPatienceMs)) return false;
  return recv(fd, &c, 1, 0) == 1;
}

}  // namespace

ScriptServer::ScriptServer(std::vector<Conversation> conversations) : conversations_(std::move(conversations)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 8);
  socklen_t size = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

ScriptServer::~ScriptServer() { Stop(); }

void ScriptServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void ScriptServer::Run() {
  for (const Conversation& conversation : conversations_) {
    int fd = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      if (WaitIn(listener_, 20)) {
        fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        break;
      }
    }
    if (fd < 0) return;  // the client stopped before this conversation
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
        if (send(fd, step.text.data(), step.text.size(), MSG_NOSIGNAL) < 0) open = false;
        break;
      case Step::Drip:
        for (char c : step.text) {
          if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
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
        close(fd);
        return;
    }
  }
  // Whatever else the client sends, up to its close.
  char buffer[4096];
  while (open && WaitIn(fd, kPatienceMs)) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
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
