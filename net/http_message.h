// The HTTP/1.0 of the CDDB service, for its lookups and its submissions: a
// request sent whole, and the status line and header of the response.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "net/line_channel.h"

namespace vcddb {

inline constexpr int kHttpPort = 80;
// HTTP header lines end in CR LF, as SMTP lines do.
inline constexpr const char* kHttpLineEnd = kSmtpLineEnd;

// A host name or a URL's path as a request may carry it: letters, digits,
// "-._~", the sub-delimiters and ":@/" as they are, "%" too (so that a path
// the user wrote already escaped stays as written), and every other byte
// (a blank, a control character, 8-bit text) as "%XX". Nothing of it can end
// a line of the request or start another word of it.
std::string EncodeUrlPart(std::string_view text);

// A value for an HTTP query string: a blank becomes "+", a character that is
// not safe in a query value (one of "&=+#%", anything not printable ASCII,
// and the characters a URL may not hold) becomes "%XX"; letters, digits and
// "-._~!$'()*,;:@/" stay as they are.
std::string EncodeQueryText(std::string_view text);

// "Host: <name>", the field without which a server of several names does
// not know which one is asked for; the name encoded as above.
std::string HostField(std::string_view name);

// Sends the head (the request line, then header fields) with CR LF behind
// each line, the empty line that ends it, and the body, in one send: a
// server may answer and close as soon as it has the empty line, and a later
// send would meet the reset of the closed connection (and on some systems
// take the answer with it). Returns false when the send failed (logged,
// closed).
bool SendHttpRequest(LineChannel& channel, const std::vector<std::string>& head, std::string_view body = {});

// True when status is an HTTP status line of the code 200: "HTTP/", a
// version of three characters, a blank, then "200".
bool HttpStatusIs200(std::string_view status);

// Reads header lines and drops them, up to and including the empty line that
// ends them. False when a line does not come (the line layer has logged and
// closed). line is the caller's buffer of kStatusLineSize bytes.
bool SkipHttpHeader(LineChannel& channel, char* line);

}  // namespace vcddb
