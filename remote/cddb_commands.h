// The texts of the CDDB protocol as the driver sends them: the hello that
// names the client, the query and read commands, and the HTTP request line
// that carries a command; and the checks that a server's words must pass
// before they go into a command or the record.
#pragma once
#include <string>
#include <string_view>

namespace vcddb {

inline constexpr int kHelloSize = 100;            // 99 characters and the NUL
inline constexpr int kQuerySize = 8192;
inline constexpr int kReadCategorySize = 32;
inline constexpr int kReadDiscIdSize = 80;        // also the work copy of EmailAddress

// "user host VantrelCDPlayer(CDDB) 1.07" from EmailAddress, or "username
// hostname ..." when it has no "@", holds a blank (which would make more
// words of the hello than the protocol has) or would not fit.
void BuildHello(char (&hello)[kHelloSize]);

// "cddb query <id> <tracks> <offset>... <seconds>" for the current disc.
void BuildQuery(char (&query)[kQuerySize]);

// "cddb read <category> <disc ID>".
std::string ReadCommand(const char* category, const char* discId);

// The request line of an HTTP GET of command (plain text, encoded here), with
// the hello text, at protocol level: "GET <path>?cmd=...&hello=...&proto=1
// HTTP/1.0", the path in its absolute form "http://<server><path>" when it
// goes through a proxy. The server and path from the settings are
// percent-encoded where they hold a character a request line cannot carry,
// so that nothing of them can end the line or start another word of it.
std::string HttpRequestLine(const char* command, const char* hello, bool proxy, int level);

}  // namespace vcddb
