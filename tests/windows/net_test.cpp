// Windows Sockets 1.1 under the socket service: a loopback server made with
// the same API, on an ephemeral port of 127.0.0.1.
#include <gtest/gtest.h>

#include <winsock.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net.h"

namespace {

class WindowsNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::NetStartup(1, 1), 0);
    listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  void TearDown() override {
    if (listener != INVALID_SOCKET) closesocket(listener);
    platform::NetCleanup();
  }
  platform::Socket Connect() {
    platform::NetAddress loopback = 0;
    EXPECT_TRUE(platform::ResolveHost("127.0.0.1", loopback));
    platform::Socket s = platform::CreateTcpSocket();
    EXPECT_NE(s, platform::kInvalidSocket);
    EXPECT_EQ(platform::ConnectSocket(s, loopback, port), 0);
    return s;
  }
  SOCKET listener = INVALID_SOCKET;
  std::uint16_t port = 0;
};

TEST_F(WindowsNetTest, LinesBothWaysAndThePeersClose) {
  platform::Socket s = Connect();
  SOCKET peer = accept(listener, nullptr, nullptr);
  ASSERT_NE(peer, INVALID_SOCKET);

  EXPECT_EQ(platform::WaitReadable(s, 100), 0);  // nothing sent yet
  unsigned long waiting = 99;
  EXPECT_EQ(platform::BytesWaiting(s, waiting), 0);
  EXPECT_EQ(waiting, 0u);

  const char hello[] = "201 test CDDBP server ready\n";
  ASSERT_EQ(send(peer, hello, sizeof hello - 1, 0), static_cast<int>(sizeof hello - 1));
  ASSERT_EQ(platform::WaitReadable(s, 5000), 1);
  // FIONREAD may see the bytes arrive in parts; wait for all of them.
  for (int i = 0; i < 100 && platform::BytesWaiting(s, waiting) == 0 && waiting < sizeof hello - 1; ++i) Sleep(10);
  EXPECT_EQ(waiting, sizeof hello - 1);
  char buffer[64] = {};
  EXPECT_EQ(platform::ReceiveBytes(s, buffer, 3, true), 3);
  EXPECT_EQ(std::string(buffer, 3), "201");
  EXPECT_EQ(platform::ReceiveBytes(s, buffer, sizeof buffer), static_cast<int>(sizeof hello - 1));
  EXPECT_EQ(std::string(buffer, sizeof hello - 1), hello);

  const std::string query = "cddb query 0d012c02 2 150 13650 302\n";
  EXPECT_EQ(platform::SendBytes(s, query.data(), static_cast<int>(query.size())), static_cast<int>(query.size()));
  std::string got;
  while (got.size() < query.size()) {
    int n = recv(peer, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, query);

  closesocket(peer);
  ASSERT_EQ(platform::WaitReadable(s, 5000), 1);  // the close makes it readable
  EXPECT_EQ(platform::ReceiveBytes(s, buffer, sizeof buffer), 0);
  EXPECT_EQ(platform::CloseSocket(s), 0);
}

TEST_F(WindowsNetTest, RefusedConnectionAndUnknownNames) {
  closesocket(listener);  // nobody listens on the port now
  listener = INVALID_SOCKET;
  platform::NetAddress loopback = 0;
  ASSERT_TRUE(platform::ResolveHost("127.0.0.1", loopback));
  platform::Socket s = platform::CreateTcpSocket();
  EXPECT_EQ(platform::ConnectSocket(s, loopback, port), -1);
  EXPECT_EQ(platform::LastNetError(), WSAECONNREFUSED);
  platform::CloseSocket(s);

  // Only listed names resolve, so no test asks a real resolver.
  _putenv_s("VANTREL_TEST_HOSTS", "cddb.test=127.0.0.1");
  platform::NetAddress address = 0;
  EXPECT_TRUE(platform::ResolveHost("cddb.test", address));
  EXPECT_EQ(address, loopback);
  EXPECT_FALSE(platform::ResolveHost("no.such.host", address));
  EXPECT_EQ(platform::LastNetError(), WSAHOST_NOT_FOUND);
  EXPECT_FALSE(platform::ResolveHost(nullptr, address));
  // An empty name (no mail server set, say) is no host, also to the system's
  // resolver, whose gethostbyname("") answers with this machine.
  _putenv_s("VANTREL_TEST_HOSTS", "");
  EXPECT_FALSE(platform::ResolveHost("", address));
  EXPECT_EQ(platform::LastNetError(), WSAHOST_NOT_FOUND);
  EXPECT_EQ(platform::ReceiveBytes(platform::kInvalidSocket, nullptr, 0), -1);
  EXPECT_EQ(platform::LastNetError(), WSAENOTSOCK);

  char name[256] = {};
  EXPECT_EQ(platform::LocalHostName(name, sizeof name), 0);
  EXPECT_NE(name[0], '\0');
}

}  // namespace
