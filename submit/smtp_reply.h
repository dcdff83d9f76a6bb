// The replies of an SMTP server, one line or several (RFC 5321, 4.2.1): every
// line but the last has a "-" behind its code, so "220-" lines continue a
// greeting and a "220 " line ends it, without waiting for a line that may
// never come.
#pragma once
#include <string>
#include <string_view>

#include "net/line_channel.h"

namespace vcddb {

struct SmtpReply {
  std::string last;           // its last line without the line end: the code and text it ends with
  int lines = 0;
  bool complete = false;
  bool eightBitMime = false;  // a line names the 8BITMIME extension (in an EHLO reply)
};

// Takes the next line of a reply, without its LF (a CR before it is dropped).
// Returns true when the line was the reply's last.
bool AddReplyLine(SmtpReply& reply, std::string_view line);

// True when the reply's code is the three digits of expected.
bool ReplyIs(const SmtpReply& reply, const char* expected);

// Reads one whole reply. False when a line did not come (the line layer has
// logged it and closed the connection).
bool ReadReply(LineChannel& smtp, SmtpReply& reply);

}  // namespace vcddb
