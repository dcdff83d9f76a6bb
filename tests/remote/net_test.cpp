// The socket service's own seams: names resolve only as a test says, never
// through DNS, and the waits report a peer's close.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/net.h"

namespace {

// The address goes into s_addr unchanged, so a NetAddress is already in network byte order.
std::string Dotted(platform::NetAddress a) {
  char text[INET_ADDRSTRLEN];
  in_addr in{};
  in.s_addr = a;
  return inet_ntop(AF_INET, &in, text, sizeof text);
}

TEST(TestHosts, OnlyTheListedNamesAndDottedAddressesResolve) {
  const char* saved = std::getenv("VANTREL_TEST_HOSTS");
  // Copied at once, because the setenv below may make the pointer from getenv invalid. The old
  // value is put back at the end, since the environment is shared by the whole test program.
  std::string restore = saved ? saved : "";
  setenv("VANTREL_TEST_HOSTS", "cddb.test=127.0.0.2 www.cddb.test=127.0.0.3", 1);
  struct Case {
    const char* name;
    const char* address;  // nullptr: doesn't resolve
  } cases[] = {
      {"cddb.test", "127.0.0.2"}, {"www.cddb.test", "127.0.0.3"}, {"10.1.2.3", "10.1.2.3"},
      {"cddb", nullptr},          {"cddb.test.", nullptr},        {"localhost", nullptr},
      {"cddb.example.net", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    platform::NetAddress a = 0;
    bool ok = platform::ResolveHost(c.name, a);
    EXPECT_EQ(ok, c.address != nullptr) << c.name;
    if (ok && c.address) {
      EXPECT_EQ(Dotted(a), c.address) << c.name;
    }
    if (!ok) {
      EXPECT_NE(platform::LastNetError(), 0);
    }
  }
  if (saved) setenv("VANTREL_TEST_HOSTS", restore.c_str(), 1);
  else unsetenv("VANTREL_TEST_HOSTS");
}

TEST(SocketWaits, BytesWaitingAndAPeersClose) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // Starts at a value that can't be right, so the 0 expected below must have been written by the
  // call.
  unsigned long n = 99;
  ASSERT_EQ(platform::BytesWaiting(fds[0], n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(platform::WaitReadable(fds[0], 10), 0);
  ASSERT_EQ(write(fds[1], "abc\n", 4), 4);
  EXPECT_EQ(platform::WaitReadable(fds[0], 1000), 1);
  ASSERT_EQ(platform::BytesWaiting(fds[0], n), 0);
  EXPECT_EQ(n, 4u);
  char buffer[8];
  // The peek takes 2 of the 4 bytes without removing them, so the next receive still gets 4.
  EXPECT_EQ(platform::ReceiveBytes(fds[0], buffer, 2, true), 2);  // a peek leaves them
  EXPECT_EQ(platform::ReceiveBytes(fds[0], buffer, 8), 4);
  close(fds[1]);
  // A closed peer makes the socket readable with 0 bytes waiting. That pair of answers tells a
  // close from silence, where the wait returns 0, and from data, where the count is above 0.
  EXPECT_EQ(platform::WaitReadable(fds[0], 1000), 1);  // readable, and nothing to receive
  ASSERT_EQ(platform::BytesWaiting(fds[0], n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(platform::ReceiveBytes(fds[0], buffer, 8), 0);
  EXPECT_EQ(platform::SendBytes(fds[0], "x", 1), -1);  // no signal, an error
  EXPECT_EQ(platform::LastNetError(), EPIPE);
  EXPECT_EQ(platform::CloseSocket(fds[0]), 0);
}

}  // namespace
