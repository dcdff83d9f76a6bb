// Sockets, in the shape of Windows Sockets 1.1.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Starts the socket layer, asking for the given version. Returns 0 on success.
int NetStartup(int major, int minor);
void NetCleanup();

// A socket handle; kInvalidSocket is none.
using Socket = std::intptr_t;
inline constexpr Socket kInvalidSocket = -1;

// An IPv4 address in network byte order, as the first entry of a host lookup
// gives it.
using NetAddress = std::uint32_t;

// Resolves a host name (or a dotted address) to its first IPv4 address.
// Returns false when the name doesn't resolve; LastNetError() then tells why.
bool ResolveHost(const char* name, NetAddress& address);

// A blocking TCP stream socket, or kInvalidSocket.
Socket CreateTcpSocket();
// Connects to address at port (host byte order). Returns 0, or -1 on failure.
int ConnectSocket(Socket socket, NetAddress address, std::uint16_t port);
// How many bytes can be received without blocking (the FIONREAD query).
// Returns 0 and sets count, or -1 on failure.
int BytesWaiting(Socket socket, unsigned long& count);
// Receives up to length bytes; with peek they stay in the socket. Returns the
// number received, 0 when the peer has closed the connection, -1 on failure.
int ReceiveBytes(Socket socket, char* buffer, int length, bool peek = false);
// Sends all length bytes (a peer that has gone away is an error, never a
// signal). Returns length, or -1 on failure.
int SendBytes(Socket socket, const char* data, int length);
int CloseSocket(Socket socket);
// Waits up to timeoutMs for the socket to become readable: bytes waiting, or
// the peer's close. Returns 1 when readable, 0 when the time ran out, -1 on
// failure.
int WaitReadable(Socket socket, int timeoutMs);
// The error code of the last failing call of this service in this thread.
int LastNetError();
// The system's own words for such a code ("Connection refused"), for what
// the user is told.
std::string NetErrorText(int error);
// The local machine's name. Returns 0, or -1 on failure.
int LocalHostName(char* name, int size);

}  // namespace platform
