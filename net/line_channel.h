// One line in and one line out over a connected TCP socket: the one layer
// under the CDDB dialogue (lines end in LF) and the SMTP submission (CR LF).
// It logs every line that passes and every failure, closes the connection
// itself when a line cannot be had, and shows nothing to the user: telling
// the user is for the protocol above.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net.h"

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

// The line ends of the two protocols.
inline constexpr const char* kCddbLineEnd = "\n";
inline constexpr const char* kSmtpLineEnd = "\r\n";

// Capacities the callers pass: status and header lines, list and entry lines.
inline constexpr int kStatusLineSize = 1024;
inline constexpr int kEntryLineSize = 8192;

// How long one whole exchange with a server (a remote lookup, a submission)
// may take: this many times RemoteTimeout. RemoteTimeout bounds the silence
// before one line; a server that sends a line just within it, again and
// again, or sends without end, would otherwise hold the player for ever.
// Four allowances cover the lines a lookup waits for in turn (greeting,
// hello, query, read) each taking its full time; at the default of 30
// seconds an exchange ends after two minutes at the latest.
inline constexpr int kExchangeTimeoutFactor = 4;

// The lines of one server connection.
struct LineChannel {
  explicit LineChannel(const char* end) : lineEnd(end) {}

  SocketHandle socket;
  const char* lineEnd;  // what SendString puts behind each line
  // The exchange's deadline (StartDeadline): allowance 0 is none. Set when
  // GetString gave up because the deadline had passed.
  std::uint32_t deadlineStart = 0;
  std::uint32_t deadlineAllowanceMs = 0;
  bool deadlinePassed = false;
};

// Starts the channel's deadline: kExchangeTimeoutFactor x RemoteTimeout
// seconds from now, for every line read on it, over every connection the
// channel's socket holds in turn. Returns the allowance in seconds.
int StartDeadline(LineChannel& channel);
// Adds time that is not the server's (the user choosing in a dialog) to the
// allowance.
void ExtendDeadline(LineChannel& channel, std::uint32_t ms);

// A new TCP socket for channel; false, with "socket() failed %d" logged, when
// there is none.
bool OpenSocket(LineChannel& channel);

enum class ConnectResult { Connected, NoSuchHost, Refused };

// Resolves name (the first address of the answer) and connects the channel's
// socket to port. A name that does not resolve is logged ("gethostbyname()
// failed %d"); a refused connection is not, so that the caller can tell the
// user first and log after, with the error code in error. On failure the
// socket is closed.
ConnectResult ConnectToServer(LineChannel& channel, const char* name, int port, int& error);

// The same for an address resolved already; false with the error code.
bool ConnectToAddress(LineChannel& channel, platform::NetAddress address, int port, int& error);

// Reads one line into line (capacity bytes, the NUL included), without its LF;
// a CR before the LF stays. The line may take RemoteTimeout seconds of
// silence in all, measured on the clock while no byte is waiting (polled every
// 100 ms), and must come before the channel's deadline. Returns 1 for a whole
// line; 0 on time-out, at the deadline, on a peer that has closed the
// connection, or on a failing socket: the socket is then closed unless
// keepOpen is non-zero, and line keeps the part received. A line longer than
// the buffer keeps what fits; the rest up to its LF is dropped, so the next
// call starts at the next line.
int GetString(LineChannel& channel, char* line, int capacity, int keepOpen);

// Sends text and, behind it, end (the channel's line end when end is nullptr),
// in one send; the log shows text alone. Returns 1, or -1 when the send fails;
// the socket is then closed.
int SendString(LineChannel& channel, const char* text, const char* end = nullptr);

// A server's text as a box quotes it: in double quotes, control characters
// (the CR of its line end among them) dropped, cut after 200 bytes (a status
// line holds a kilobyte, a box shows a sentence or two) before a character,
// never inside one of UTF-8's.
std::string QuoteServerText(std::string_view text);

// Sends every one of lines with end behind it, then raw as it is, all in one
// send; the log shows each line, and each line of raw. Returns 1, or -1 when
// the send fails; the socket is then closed.
int SendLines(LineChannel& channel, const std::vector<std::string>& lines, const char* end,
              std::string_view raw = {});

}  // namespace vcddb
