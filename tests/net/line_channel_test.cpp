// GetString and SendString over a real connected socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/line_channel.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"

namespace vcddb::test {
namespace {

class LineChannelTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    Attach({"LOGFILE=1", "RemoteTimeout=1"});
    descriptorsBefore = OpenDescriptorCount();
    ASSERT_NO_FATAL_FAILURE(Connect());
  }
  // A connected pair, unless ours is open still: a case that closed it
  // leaves the next one a new pair.
  void Connect() {
    if (ours.socket.valid()) return;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ours.socket = SocketHandle(fds[0]);
    ClosePeer();
    peer = fds[1];
  }
  void TearDown() override {
    ours.socket.Close();
    ClosePeer();
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
    DriverTest::TearDown();
  }
  void Put(const std::string& bytes) { ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void ClosePeer() {
    if (peer >= 0) close(peer);
    peer = -1;
  }
  std::string Drain() {
    std::string got;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  bool LogHas(const std::string& message) const {
    for (const std::string& logged : LogMessages())
      if (logged == message) return true;
    return false;
  }

  LineChannel ours{kCddbLineEnd};
  int peer = -1;
  int descriptorsBefore = 0;
  char line[kStatusLineSize];
};

TEST_F(LineChannelTest, TakesOneLineAtATimeAndKeepsTheCr) {
  Put("201 ready\r\nsecond\nthird");
  ASSERT_EQ(GetString(ours, line, sizeof line, 0), 1);
  EXPECT_STREQ(line, "201 ready\r");
  ASSERT_EQ(GetString(ours, line, sizeof line, 0), 1);
  EXPECT_STREQ(line, "second");
  // The rest stays in the socket: nothing was read ahead.
  unsigned long waiting = 0;
  ASSERT_EQ(platform::BytesWaiting(ours.socket.get(), waiting), 0);
  EXPECT_EQ(waiting, 5u);
  EXPECT_TRUE(LogHas("Received: 201 ready\r"));
  EXPECT_TRUE(LogHas("Received: second"));
}

TEST_F(LineChannelTest, AssemblesALineThatArrivesInPieces) {
  std::thread writer([this] {
    for (const char* piece : {"21", "1 close", " matches", "\n"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      Put(piece);
    }
  });
  int got = GetString(ours, line, sizeof line, 0);
  writer.join();
  ASSERT_EQ(got, 1);
  EXPECT_STREQ(line, "211 close matches");
}

// Only silence counts: twenty pieces 30 ms apart are 0.6 s of it, within one
// second, however many waits they end early.
TEST_F(LineChannelTest, PiecesThatKeepComingAreNotCutOff) {
  DriverSettings.RemoteTimeout = 1;
  std::thread writer([this] {
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      Put(i < 19 ? "ab" : "ab\n");
    }
  });
  int got = GetString(ours, line, sizeof line, 0);
  writer.join();
  ASSERT_EQ(got, 1);
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "ab";
  EXPECT_EQ(std::string(line), expected);
}

// The allowance is RemoteTimeout seconds of silence, waited for in tenths of
// a second: on the testing clock, which moves only by the waits, a silent
// peer ends the call after exactly ten waits of 100 ms a second, whatever
// part of the line came before; a line that is there takes no wait at all.
TEST_F(LineChannelTest, SilenceIsWaitedForInTenthsOfASecondUpToTheTimeOut) {
  using platform::testing::Clock;
  platform::testing::FreezeMonotonic();
  struct Case {
    const char* name;
    int timeout;       // RemoteTimeout
    const char* sent;  // before the call
    int waits;         // of 100 ms
  } cases[] = {
      {"a silent peer, RemoteTimeout 1", 1, "", 10},
      {"a silent peer, RemoteTimeout 2", 2, "", 20},
      {"part of a line, then silence", 1, "200 par", 10},
      {"a whole line waiting", 1, "200 ok\nmore", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Connect());
    Put(c.sent);
    DriverSettings.RemoteTimeout = c.timeout;
    Clock().idleWaits.clear();
    const std::uint32_t before = platform::MonotonicMs();
    EXPECT_EQ(GetString(ours, line, sizeof line, 0), c.waits == 0 ? 1 : 0);
    EXPECT_EQ(Clock().idleWaits, std::vector<int>(static_cast<std::size_t>(c.waits), 100));
    EXPECT_EQ(platform::MonotonicMs() - before, 100u * static_cast<unsigned>(c.waits));
    ours.socket.Close();
  }
}

// A peer that sends a line just within the time-out, again and again, or
// is never silent, is stopped at the exchange's deadline, 4 x RemoteTimeout,
// on the testing clock: exactly when the clock has moved that far.
TEST_F(LineChannelTest, TheDeadlineEndsAnExchangeThatNeverEnds) {
  using platform::testing::Clock;
  platform::testing::FreezeMonotonic();
  DriverSettings.RemoteTimeout = 1;
  const std::string text = "211-more to come\n";
  // A line after every seven tenths of silence: each within the second that
  // one line may take, five of them before the four seconds are up.
  int waits = 0;
  Clock().afterIdleWait = [&] {
    if (++waits % 7 == 0 && waits <= 7 * 20) Put(text);
  };
  std::uint32_t start = platform::MonotonicMs();
  ASSERT_EQ(StartDeadline(ours), 4);
  int lines = 0;
  while (GetString(ours, line, sizeof line, 0) == 1) ++lines;
  EXPECT_EQ(lines, 5);
  EXPECT_TRUE(ours.deadlinePassed);
  EXPECT_FALSE(ours.socket.valid());
  EXPECT_EQ(platform::MonotonicMs() - start, 4000u);
  Clock().afterIdleWait = nullptr;

  // A line always there, each taking the driver 10 ms to read.
  ASSERT_NO_FATAL_FAILURE(Connect());
  start = platform::MonotonicMs();
  ASSERT_EQ(StartDeadline(ours), 4);
  lines = 0;
  while (lines < 1000) {
    Put(text);
    if (GetString(ours, line, sizeof line, 0) != 1) break;
    ++lines;
    platform::testing::AdvanceMonotonic(10);
  }
  EXPECT_EQ(lines, 400);
  EXPECT_TRUE(ours.deadlinePassed);
  EXPECT_FALSE(ours.socket.valid());
  EXPECT_EQ(platform::MonotonicMs() - start, 4000u);
}

// Each line leaves in one send: on a packet socket every send is one packet.
TEST(LineChannelSends, EachLineIsOneSend) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
  LineChannel channel(kCddbLineEnd);
  channel.socket = SocketHandle(fds[0]);
  ASSERT_EQ(SendString(channel, "cddb hello user example.org VantrelCDPlayer(CDDB) 1.07"), 1);
  ASSERT_EQ(SendString(channel, "GET /x?cmd=cddb+read HTTP/1.0", "\r\n\r\n"), 1);
  channel.lineEnd = kSmtpLineEnd;
  ASSERT_EQ(SendString(channel, "QUIT"), 1);
  std::vector<std::string> packets;
  char buffer[256];
  for (ssize_t n; (n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
    packets.emplace_back(buffer, static_cast<std::size_t>(n));
  close(fds[1]);
  EXPECT_EQ(packets, (std::vector<std::string>{"cddb hello user example.org VantrelCDPlayer(CDDB) 1.07\n",
                                               "GET /x?cmd=cddb+read HTTP/1.0\r\n\r\n", "QUIT\r\n"}));
}

TEST_F(LineChannelTest, ANulInsideTheLineIsStoredLikeAnyByte) {
  Put(std::string("ab\0cd\n", 6));
  ASSERT_EQ(GetString(ours, line, sizeof line, 0), 1);
  EXPECT_EQ(std::string(line, 5), std::string("ab\0cd", 5));
}

TEST_F(LineChannelTest, ALongerLineKeepsWhatFitsAndTheNextLineStaysInStep) {
  Put(std::string(100000, 'x') + "\nnext\n");
  char small[16];
  ASSERT_EQ(GetString(ours, small, sizeof small, 0), 1);
  EXPECT_EQ(std::string(small), std::string(15, 'x'));
  ASSERT_EQ(GetString(ours, small, sizeof small, 0), 1);
  EXPECT_STREQ(small, "next");
}

TEST_F(LineChannelTest, TimeOutsCloseTheSocketUnlessKeptOpen) {
  struct Case {
    const char* name;
    int timeout;      // RemoteTimeout for the call
    const char* sent; // bytes the peer sent before the call
    bool peerCloses;
    int keepOpen;
    const char* partial;
  } cases[] = {
      {"silent peer", 1, "", false, 0, ""},
      {"silent peer kept open", 1, "", false, 1, ""},
      {"partial line then silence", 1, "200 par", false, 0, "200 par"},
      {"peer closed mid-line", 30, "200 par", true, 0, "200 par"},
      {"peer closed, kept open", 30, "", true, 1, ""},
      {"RemoteTimeout 0", 0, "200 ok\n", false, 0, ""},
      {"RemoteTimeout negative", -3, "200 ok\n", false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Connect());
    Put(c.sent);
    if (c.peerCloses) ClosePeer();
    DriverSettings.RemoteTimeout = c.timeout;
    EXPECT_EQ(GetString(ours, line, sizeof line, c.keepOpen), 0);
    EXPECT_STREQ(line, c.partial);
    EXPECT_EQ(LogMessages().back().substr(0, 17), "GetString() faile");
    EXPECT_EQ(ours.socket.valid(), c.keepOpen != 0);
    ours.socket.Close();
  }
}

// A wait that a byte ends, measured past RemoteTimeout (the process ran
// late), leaves no time for another: a peer that then sends part of a line
// and falls silent gets the time-out at once, not a wait without end. Here
// the rest of the line comes much later; a call that waited for it would
// return the whole line.
TEST_F(LineChannelTest, AWaitMeasuredPastTheLimitEndsTheCall) {
  std::atomic<bool> returned{false};
  std::thread peerThread([this, &returned] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::testing::AdvanceMonotonic(1500);
    Put("200 par");
    for (int i = 0; i < 300 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Put("tial\n");
  });
  const int got = GetString(ours, line, sizeof line, 1);
  returned = true;
  peerThread.join();
  EXPECT_EQ(got, 0);
  EXPECT_STREQ(line, "200 par");
  EXPECT_EQ(LogMessages().back().substr(0, 17), "GetString() faile");
}

TEST_F(LineChannelTest, SendsTheTextAndALoneLf) {
  struct Case {
    std::string text;
    const char* log;  // nullptr: the text itself
  } cases[] = {
      {"cddb hello a b c 1", nullptr},
      {"", nullptr},
      {std::string(799, 'q'), nullptr},
      {std::string(800, 'q'), "Sending: Overflow"},
      {std::string(5000, 'q'), "Sending: Overflow"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SendString(ours, c.text.c_str()), 1);
    EXPECT_EQ(Drain(), c.text + "\n");
    EXPECT_EQ(LogMessages().back(), c.log ? std::string(c.log) : "Sending: " + c.text);
  }
  // The mail's lines end in CR LF, logged without it.
  ours.lineEnd = kSmtpLineEnd;
  ASSERT_EQ(SendString(ours, "HELO host.example.org"), 1);
  EXPECT_EQ(Drain(), "HELO host.example.org\r\n");
  EXPECT_EQ(LogMessages().back(), "Sending: HELO host.example.org");
}

TEST_F(LineChannelTest, AFailedSendClosesTheSocket) {
  ClosePeer();
  EXPECT_EQ(SendString(ours, "quit"), -1);
  EXPECT_FALSE(ours.socket.valid());
  EXPECT_EQ(LogMessages().back().substr(0, 14), "send() failed ");
}

}  // namespace
}  // namespace vcddb::test
