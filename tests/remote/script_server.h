// A server on 127.0.0.1 that plays one scripted conversation per accepted
// connection, byte for byte, and keeps every byte it receives.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace vcddb::test {

struct Step {
  enum Kind {
    Send,         // write text
    ReadLine,     // read up to and including an LF
    ReadRequest,  // read an HTTP request, up to and including "\r\n\r\n"
    Drip,         // write text one byte every 50 ms
    Close,        // close the connection now
    Stream,       // write what next() gives, text after text, until it gives nothing or the client has gone
    Trickle,      // write text one byte at a time, each once the testing clock has moved ms on, until the client speaks
  };
  Kind kind;
  std::string text;
  std::function<std::string()> next = {};
  std::uint32_t ms = 0;
};
using Conversation = std::vector<Step>;

inline Step Send(std::string text) { return {Step::Send, std::move(text)}; }
inline Step ReadLine() { return {Step::ReadLine, {}}; }
inline Step ReadRequest() { return {Step::ReadRequest, {}}; }
inline Step Drip(std::string text) { return {Step::Drip, std::move(text)}; }
inline Step CloseNow() { return {Step::Close, {}}; }
inline Step Stream(std::function<std::string()> next) { return {Step::Stream, {}, std::move(next)}; }
// The bytes of text with ms of the driver's silence before each, on the
// testing clock, which moves only while the driver waits (frozen).
inline Step Trickle(std::string text, std::uint32_t ms) { return {Step::Trickle, std::move(text), {}, ms}; }

class ScriptServer {
 public:
  // Serves the conversations in order, one connection each. After its last
  // step a conversation reads until the client closes (a server that says
  // nothing more is one whose script simply ends).
  explicit ScriptServer(std::vector<Conversation> conversations);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  int port() const { return port_; }
  // Waits for the conversations to end and closes every descriptor; then
  // received() may be read.
  void Stop();
  // What each connection received, in order of acceptance.
  const std::vector<std::string>& received() const { return received_; }
  int accepted() const { return static_cast<int>(received_.size()); }

 private:
  void Run();
  void Serve(int fd, const Conversation& conversation, std::string& got);

  std::vector<Conversation> conversations_;
  std::vector<std::string> received_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Names that the tests resolve, never the system's resolver: "cddb.test",
// "www.cddb.test" and "proxy.test" are 127.0.0.1; every other name fails.
void InstallTestResolver();
// Sends every connect to 127.0.0.1:port, whatever port it asks for (the HTTP
// way always asks for 80), and notes the port asked for; 0 removes it.
void RedirectConnects(int port);
int LastConnectPort();

#if !defined(_WIN32)
// A listening TCP socket on 127.0.0.1:port (0: a free port, which boundPort
// then names), or -1.
int ListenOnLoopback(std::uint16_t port, int backlog, int& boundPort);
#endif

}  // namespace vcddb::test
