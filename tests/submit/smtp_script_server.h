// A scripted SMTP server on 127.0.0.1 for the submission's tests, and the
// private network namespace that lets it take the fixed port 25.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vcddb::test {

// Moves the calling thread into a network namespace of its own with the
// loopback up, so that port 25 is ours and nothing leaves the machine. Threads
// started afterwards share it. Returns false (with the reason in why) when the
// system does not allow it.
bool EnterPrivateNetwork(std::string& why);

// One step of a server's part in the dialogue.
struct SmtpStep {
  enum Kind {
    Send,      // send text as it stands
    ReadLine,  // read one line from the client, up to its LF
    ReadData,  // read lines up to and including the line "." (CR LF or LF)
    Close,     // close the connection at once
    Call,      // run action, as something else on the machine would meanwhile
    Quiet,     // say nothing until the testing clock has moved ms on (or the client speaks)
  } kind;
  std::string text;
  std::function<void()> action = {};
  std::uint32_t ms = 0;
};

// Listens on 127.0.0.1 at a port, takes one connection and plays a script on
// it. After the script it reads until the client closes, then closes too.
// Everything the client sent is kept, byte for byte.
class SmtpScriptServer {
 public:
  ~SmtpScriptServer();
  // Binds and listens; false when the port cannot be had.
  bool Listen(std::uint16_t port = 25);
  void Start(std::vector<SmtpStep> script);
  // Waits for the session to end (the client has gone; a client that never
  // came is not waited for) and returns what the client sent.
  std::string Finish();
  bool connected() const { return connected_; }

 private:
  void Run();
  bool ReadLine(int fd, std::string& line);

  int listener_ = -1;
  std::vector<SmtpStep> script_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::string received_;
  std::string pending_;  // bytes read past the current line
};

}  // namespace vcddb::test
