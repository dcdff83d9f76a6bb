#include "net/line_channel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"
#include "platform/clock.h"
#include "settings/log.h"
#include "settings/settings.h"

namespace vcddb {

namespace {

constexpr int kIdleIntervalMs = 100;
constexpr std::size_t kSendOverflowLength = 800;

// Why a line did not come, as the outcome record tells it.
// Gone: the socket was closed before, by a failure that was told then.
enum class Ending { Silence, Deadline, Closed, Broken, Gone };

std::string Seconds(long long seconds) { return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"); }

void TellEnding(Ending ending) {
  const long long allowed = DriverSettings.RemoteTimeout;
  switch (ending) {
    case Ending::Silence:
      SetOutcome(OutcomeWord::TimedOut, allowed > 0 ? "the server did not answer within " + Seconds(allowed) +
                                                          " (RemoteTimeout)"
                                                    : "RemoteTimeout=" + std::to_string(allowed) +
                                                          " leaves the server no time to answer: set it " +
                                                          SettingsPlace());
      break;
    case Ending::Deadline:
      SetOutcome(OutcomeWord::TimedOut, "the server did not answer within " +
                                            Seconds(kExchangeTimeoutFactor * allowed) +
                                            ", the most one exchange may take (" +
                                            std::to_string(kExchangeTimeoutFactor) + " x RemoteTimeout)");
      break;
    case Ending::Closed:
      SetOutcome(OutcomeWord::Failed, "the server closed the connection before its answer was complete");
      break;
    case Ending::Broken:
      SetOutcome(OutcomeWord::Failed,
                 "the connection to the server failed: " + platform::NetErrorText(platform::LastNetError()));
      break;
    case Ending::Gone:
      break;
  }
}

int TimeOut(SocketHandle& socket, int nPos, int keepOpen, Ending ending) {
  WriteLog("GetString() failed %d, nPos = %d", platform::LastNetError(), nPos);
  TellEnding(ending);
  if (keepOpen == 0) socket.Close();
  return 0;
}

// Milliseconds until the channel's deadline; a large number when it has none.
long long DeadlineLeft(const LineChannel& channel) {
  if (channel.deadlineAllowanceMs == 0) return std::numeric_limits<long long>::max();
  std::uint32_t spent = platform::MonotonicMs() - channel.deadlineStart;
  return static_cast<long long>(channel.deadlineAllowanceMs) - static_cast<long long>(spent);
}

}  // namespace

int StartDeadline(LineChannel& channel) {
  // Held well inside 32 bits of milliseconds, so that a reading taken after
  // it never wraps past it.
  constexpr long long kLongestMs = 0x7fffffffLL;
  long long ms = 1000LL * kExchangeTimeoutFactor * DriverSettings.RemoteTimeout;
  ms = std::clamp(ms, 1LL, kLongestMs);
  channel.deadlineStart = platform::MonotonicMs();
  channel.deadlineAllowanceMs = static_cast<std::uint32_t>(ms);
  channel.deadlinePassed = false;
  return static_cast<int>(ms / 1000);
}

void ExtendDeadline(LineChannel& channel, std::uint32_t ms) {
  if (channel.deadlineAllowanceMs == 0) return;
  std::uint64_t extended = static_cast<std::uint64_t>(channel.deadlineAllowanceMs) + ms;
  channel.deadlineAllowanceMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(extended, 0x7fffffffu));
}

int GetString(LineChannel& channel, char* line, int capacity, int keepOpen) {
  SocketHandle& socket = channel.socket;
  if (capacity <= 0) return TimeOut(socket, 0, keepOpen, Ending::Broken);
  line[0] = '\0';
  int nPos = 0;
  // Read anew at each call: a caller may shorten the wait around one call.
  const long long allowedMs = 1000LL * DriverSettings.RemoteTimeout;
  long long idleMs = 0;
  if (!socket.valid()) return TimeOut(socket, nPos, keepOpen, Ending::Gone);
  if (allowedMs <= 0) return TimeOut(socket, nPos, keepOpen, Ending::Silence);

  char chunk[4096];
  for (;;) {
    // Checked before every wait and every piece received, so that a server
    // that never stops sending is stopped too.
    long long left = DeadlineLeft(channel);
    if (left <= 0) {
      channel.deadlinePassed = true;
      return TimeOut(socket, nPos, keepOpen, Ending::Deadline);
    }
    unsigned long waiting = 0;
    // A failing availability query or receive ends the call as a time-out
    // does: the socket is unusable, and waiting longer cannot mend it.
    if (platform::BytesWaiting(socket.get(), waiting) != 0) return TimeOut(socket, nPos, keepOpen, Ending::Broken);
    if (waiting == 0) {
      // A wait that a byte ended may have been measured past the limit (the
      // process ran late): the time is up before any further wait.
      if (idleMs >= allowedMs) return TimeOut(socket, nPos, keepOpen, Ending::Silence);
      // Only the time spent without a byte counts: a wait that a byte ends
      // early counts for as long as it lasted.
      int wait = static_cast<int>(std::min<long long>({kIdleIntervalMs, allowedMs - idleMs, left}));
      std::uint32_t before = platform::MonotonicMs();
      int ready = platform::WaitReadable(socket.get(), wait);
      idleMs += static_cast<std::uint32_t>(platform::MonotonicMs() - before);
      if (ready < 0) return TimeOut(socket, nPos, keepOpen, Ending::Broken);
      if (ready > 0) {
        // Readable with nothing to receive: the peer has closed, and no line
        // can come any more.
        if (platform::BytesWaiting(socket.get(), waiting) != 0) return TimeOut(socket, nPos, keepOpen, Ending::Broken);
        if (waiting == 0) return TimeOut(socket, nPos, keepOpen, Ending::Closed);
        continue;
      }
      if (idleMs >= allowedMs) return TimeOut(socket, nPos, keepOpen, Ending::Silence);
      continue;
    }

    // Look at what is there, then take exactly the bytes up to and including
    // the LF: whatever follows stays in the socket for the next call (or for
    // the other protocol sharing the connection).
    int want = static_cast<int>(std::min<unsigned long>(waiting, sizeof chunk));
    int seen = platform::ReceiveBytes(socket.get(), chunk, want, true);
    if (seen <= 0) return TimeOut(socket, nPos, keepOpen, seen == 0 ? Ending::Closed : Ending::Broken);
    const char* lf = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<std::size_t>(seen)));
    int take = lf != nullptr ? static_cast<int>(lf - chunk) + 1 : seen;
    if (platform::ReceiveBytes(socket.get(), chunk, take) != take)
      return TimeOut(socket, nPos, keepOpen, Ending::Broken);

    int body = lf != nullptr ? take - 1 : take;
    // A line longer than the buffer keeps what fits; the rest, up to its
    // LF, is received and dropped so that the dialogue stays in step.
    int room = capacity - 1 - nPos;
    int stored = std::min(body, room);
    std::memcpy(line + nPos, chunk, static_cast<std::size_t>(stored));
    nPos += stored;
    line[nPos] = '\0';
    if (lf != nullptr) {
      WriteLog("Received: %s", line);
      return 1;
    }
  }
}

namespace {

void LogSent(std::string_view line) {
  if (line.size() >= kSendOverflowLength)
    WriteLog("Sending: Overflow");
  else
    WriteLog("Sending: %.*s", static_cast<int>(line.size()), line.data());
}

int SendWire(LineChannel& channel, const std::string& wire) {
  SocketHandle& socket = channel.socket;
  if (!socket.valid() || platform::SendBytes(socket.get(), wire.data(), static_cast<int>(wire.size())) < 0) {
    WriteLog("send() failed %d", platform::LastNetError());
    // A socket closed already ended the exchange, and said why then.
    if (socket.valid())
      SetOutcome(OutcomeWord::Failed, "the connection to the server failed while sending: " +
                                          platform::NetErrorText(platform::LastNetError()));
    socket.Close();
    return -1;
  }
  return 1;
}

}  // namespace

int SendString(LineChannel& channel, const char* text, const char* end) {
  const std::size_t length = std::strlen(text);
  LogSent(std::string_view(text, length));
  // The line and its end in one send: a peer that answers and closes as soon
  // as it has a whole line never meets a second send.
  std::string wire(text, length);
  wire += end != nullptr ? end : channel.lineEnd;
  return SendWire(channel, wire);
}

int SendLines(LineChannel& channel, const std::vector<std::string>& lines, const char* end, std::string_view raw) {
  std::string wire;
  for (const std::string& line : lines) {
    LogSent(line);
    wire += line;
    wire += end;
  }
  for (std::size_t start = 0; start < raw.size();) {
    std::size_t lf = raw.find('\n', start);
    std::size_t stop = lf == std::string_view::npos ? raw.size() : lf;
    std::string_view line = raw.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LogSent(line);
    start = stop + 1;
  }
  wire += raw;
  return SendWire(channel, wire);
}

std::string QuoteServerText(std::string_view text) {
  constexpr std::size_t kQuotedLength = 200;
  std::string quoted = "\"";
  for (char c : text) {
    if (quoted.size() > kQuotedLength && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      quoted += "...";
      break;
    }
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) quoted += c;
  }
  return quoted + "\"";
}

bool OpenSocket(LineChannel& channel) {
  channel.socket = SocketHandle(platform::CreateTcpSocket());
  if (!channel.socket.valid()) {
    WriteLog("socket() failed %d", platform::LastNetError());
    SetOutcome(OutcomeWord::Failed, "no network connection could be made: " +
                                        platform::NetErrorText(platform::LastNetError()));
    return false;
  }
  return true;
}

bool ConnectToAddress(LineChannel& channel, platform::NetAddress address, int port, int& error) {
  if (platform::ConnectSocket(channel.socket.get(), address, static_cast<std::uint16_t>(port)) == 0) return true;
  error = platform::LastNetError();
  channel.socket.Close();
  return false;
}

ConnectResult ConnectToServer(LineChannel& channel, const char* name, int port, int& error) {
  platform::NetAddress address = 0;
  if (!platform::ResolveHost(name, address)) {
    WriteLog("gethostbyname() failed %d", platform::LastNetError());
    channel.socket.Close();
    return ConnectResult::NoSuchHost;
  }
  return ConnectToAddress(channel, address, port, error) ? ConnectResult::Connected : ConnectResult::Refused;
}

}  // namespace vcddb
