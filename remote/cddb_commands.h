// The texts of the CDDB protocol as the driver sends them: the hello that
// names the client, the query and read commands, and the HTTP request line
// that carries a command.
#pragma once
#include <string>

namespace vcddb {

// The protocol level the driver speaks, in "proto=" of every HTTP request.
inline constexpr int kProtocolLevel = 1;

inline constexpr int kHelloSize = 100;            // 99 characters and the NUL
inline constexpr int kQuerySize = 8192;
inline constexpr int kReadCategorySize = 32;
inline constexpr int kReadDiscIdSize = 80;        // also the work copy of EmailAddress

// "user host VantrelCDPlayer(CDDB) 1.07" from EmailAddress, or "username
// hostname ..." when it has no "@" (or would not fit).
void BuildHello(char (&hello)[kHelloSize]);

// "cddb query <id> <tracks> <offset>... <seconds>" for the current disc.
void BuildQuery(char (&query)[kQuerySize]);

// "cddb read <category> <disc ID>".
std::string ReadCommand(const char* category, const char* discId);

// The request line of an HTTP GET of command (its blanks already "+"), with
// the hello text: "GET <path>?cmd=...&hello=...&proto=1 HTTP/1.0", the path in
// its absolute form "http://<server><path>" when it goes through a proxy.
std::string HttpRequestLine(const char* command, const char* hello, bool proxy);

}  // namespace vcddb
