// The conversations of ScriptServer, the same on every platform; the socket
// calls come from script_server.cpp or script_server_win32.cpp.
#include <chrono>

#include "tests/remote/script_player.h"
#include "tests/remote/script_server.h"
#include "tests/support/testing_clock.h"

namespace vcddb::test {

namespace {

using namespace script_socket;

// One byte at a time, so that nothing behind the line is taken from the
// client's next request.
bool ReadOne(int fd, char& c) {
  if (!WaitIn(fd, kPatienceMs)) return false;
  return Receive(fd, &c, 1) == 1;
}

}  // namespace

void ScriptServer::Run() {
  for (const Conversation& conversation : conversations_) {
    int fd = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      if (WaitIn(listener_, 20)) {
        fd = Accept(listener_);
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
        if (!SendAll(fd, step.text.data(), step.text.size())) open = false;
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
      case Step::Trickle:
        // The client's first word, or its close, is read after the script.
        for (char c : step.text) {
          if (!WaitForTestingClock(step.ms, [fd] { return WaitIn(fd, 0); })) break;
          if (!SendAll(fd, &c, 1)) {
            open = false;
            break;
          }
        }
        break;
      case Step::Stream:
        for (std::string text; open && !(text = step.next()).empty();)
          if (!SendAll(fd, text.data(), text.size())) open = false;
        break;
      case Step::Close:
        Close(fd);
        return;
    }
  }
  // Whatever else the client sends, up to its close.
  char buffer[4096];
  while (open && WaitIn(fd, kPatienceMs)) {
    long n = Receive(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  Close(fd);
}

}  // namespace vcddb::test
