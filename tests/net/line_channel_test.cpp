// GetString, SendString and SpacesToPlus over a real connected socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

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
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ours.socket = SocketHandle(fds[0]);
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
    if (!ours.socket.valid()) {
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
      ours.socket = SocketHandle(fds[0]);
      ClosePeer();
      peer = fds[1];
    }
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

TEST(SpacesToPlus, ReplacesBlanksOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"cddb query 0d012c02 2 150 12345 302", "cddb+query+0d012c02+2+150+12345+302"},
      {"trailing ", "trailing+"},
      {"  ", "++"},
      {"no-blanks(x)&y=%20", "no-blanks(x)&y=%20"},
      {"tab\tstays", "tab\tstays"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    SpacesToPlus(text.data());
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace vcddb::test
