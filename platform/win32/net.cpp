// Sockets on Windows Sockets 1.1 (wsock32.dll), one call for one call.
#include <winsock.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/net.h"
#include "platform/common/seams.h"
#include "platform/win32/system_error_text.h"

namespace platform {

namespace {

thread_local int lastError = 0;

int Fail() {
  lastError = WSAGetLastError();
  return -1;
}

SOCKET Handle(Socket socket) { return static_cast<SOCKET>(socket); }

bool ParseDotted(const char* text, NetAddress& address) {
  unsigned long parsed = inet_addr(text);
  // inet_addr gives INADDR_NONE for text that is no address, and for
  // 255.255.255.255, which no server has.
  if (parsed == INADDR_NONE) return false;
  address = static_cast<NetAddress>(parsed);
  return true;
}

}  // namespace

int NetStartup(int major, int minor) {
  int error = 0;
  if (seams::FailNetOp(seams::NetOp::Startup, error)) return lastError = error != 0 ? error : WSASYSNOTREADY;
  WSADATA data{};
  int result = WSAStartup(MAKEWORD(major, minor), &data);
  if (result != 0) lastError = result;
  return result;
}

void NetCleanup() {
  int ignored = 0;
  seams::FailNetOp(seams::NetOp::Cleanup, ignored);  // counted only
  WSACleanup();
}

bool ResolveHost(const char* name, NetAddress& address) {
  // gethostbyname("") answers with this machine's own addresses (and old
  // inet_addr("") with 0.0.0.0): a server left unset is no host, as on the
  // other platforms, not a connection to ourselves.
  if (name == nullptr || name[0] == '\0') {
    lastError = WSAHOST_NOT_FOUND;
    return false;
  }
  bool resolved = false;
  if (seams::AnswerLookup(name, address, resolved)) {
    if (!resolved) lastError = WSAHOST_NOT_FOUND;
    return resolved;
  }
  if (ParseDotted(name, address)) return true;
  const hostent* host = gethostbyname(name);
  if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr) {
    lastError = host == nullptr ? WSAGetLastError() : WSANO_DATA;
    return false;
  }
  std::memcpy(&address, host->h_addr_list[0], sizeof address);
  return true;
}

Socket CreateTcpSocket() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    Fail();
    return kInvalidSocket;
  }
  // The line layer sends a line and its LF as two sends; without this the
  // LF would wait for the peer's delayed acknowledgement.
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return static_cast<Socket>(s);
}

int ConnectSocket(Socket socket, NetAddress address, std::uint16_t port) {
  // A descriptor of a socket pair cannot become another socket's handle
  // here: a connect the test seams would answer is refused as unsupported,
  // and tests on this platform talk to servers on 127.0.0.1 instead.
  std::intptr_t ignored = -1;
  if (seams::AnswerConnect(address, port, ignored)) {
    lastError = WSAEOPNOTSUPP;
    return -1;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = address;
  if (connect(Handle(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return 0;
  return Fail();
}

int BytesWaiting(Socket socket, unsigned long& count) {
  u_long waiting = 0;
  if (ioctlsocket(Handle(socket), FIONREAD, &waiting) != 0) return Fail();
  count = waiting;
  return 0;
}

int ReceiveBytes(Socket socket, char* buffer, int length, bool peek) {
  int n = recv(Handle(socket), buffer, length, peek ? MSG_PEEK : 0);
  return n == SOCKET_ERROR ? Fail() : n;
}

int SendBytes(Socket socket, const char* data, int length) {
  int error = 0;
  if (seams::FailNetOp(seams::NetOp::Send, error)) {
    lastError = error != 0 ? error : WSAENETDOWN;
    return -1;
  }
  int sent = 0;
  while (sent < length) {
    int n = send(Handle(socket), data + sent, length - sent, 0);
    if (n == SOCKET_ERROR) return Fail();
    sent += n;
  }
  return length;
}

int CloseSocket(Socket socket) { return closesocket(Handle(socket)) == 0 ? 0 : Fail(); }

int WaitReadable(Socket socket, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Handle(socket), &readable);
  timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  int n = select(0, &readable, nullptr, nullptr, &wait);  // the first argument is ignored
  if (n == SOCKET_ERROR) return Fail();
  seams::SocketWaitEnded(timeoutMs, n == 0);
  return n > 0 ? 1 : 0;
}

int LastNetError() { return lastError; }

std::string NetErrorText(int error) { return win32::SystemErrorText(error); }

int LocalHostName(char* name, int size) {
  if (size <= 0) {
    lastError = WSAEFAULT;
    return -1;
  }
  if (gethostname(name, size) != 0) return Fail();
  name[size - 1] = '\0';
  return 0;
}

}  // namespace platform
