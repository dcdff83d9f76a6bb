// The submission as a standard mail (RFC 5322, with MIME): its header fields,
// and the entry as its body in the entry's own character set, in a transfer
// encoding the mail's path can carry.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/text_charset.h"
#include "platform/clock.h"

namespace vcddb {

struct MailFields {
  std::string from;       // the sender's address
  std::string to;         // the repository's
  std::string subject;
  std::string messageId;  // without its angle brackets
  platform::LocalDateTime date;
};

// "Tue, 22 Dec 2026 03:21:53 +0100".
std::string MailDate(const platform::LocalDateTime& date);

// The mail's lines, without line ends and before dot-stuffing: the header,
// an empty line, the body. The body is entry's lines (LF or CR LF ends)
// declared in charset: as they are when the text is ASCII ("7bit") or when
// eightBit allows 8-bit text ("8bit", the server having offered 8BITMIME);
// quoted-printable otherwise, and for any line an SMTP line cannot hold as
// it is (over 998 bytes, or with a CR or NUL in it). eightBitBody tells
// whether the body went out as 8-bit text (and MAIL FROM must say so).
std::vector<std::string> BuildMail(const MailFields& fields, std::string_view entry, const char* charset,
                                   bool eightBit, bool& eightBitBody);

// Quoted-printable lines for one line of text (RFC 2045, 6.7): "=" and every
// byte outside printable ASCII as "=XX", a blank or tab at the end of the
// line escaped too, and soft line breaks ("=" at the end) to keep each
// line within 76 characters.
std::vector<std::string> QuotedPrintableLines(std::string_view line);

}  // namespace vcddb
