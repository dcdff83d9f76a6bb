/*
 * Turns an entry and its header fields into the lines of a mail, ready to be sent one by one.
 * BuildMail splits the entry, settles on one transfer encoding for the whole body from its bytes
 * and the shape of its lines, then writes the header that declares it and the body that follows
 * it. The choice goes back through eightBitBody, because MAIL FROM has to announce it before a
 * line is sent. Nothing here keeps state between calls.
 */
#include "submit/mail_message.h"

#include <cstdio>

namespace vcddb {

namespace {

constexpr std::size_t kMaxSmtpLine = 998;  // octets, without the CR LF
constexpr std::size_t kQuotedLineWidth = 76;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Expects a line from SplitLines, which has already taken off the LF and one CR before it; a CR
// found here is therefore part of the text, as in "a\r\r\n", which leaves "a\r".
bool NeedsQuoting(std::string_view line) {
  return line.size() > kMaxSmtpLine || line.find('\r') != std::string_view::npos ||
         line.find('\0') != std::string_view::npos;
}

// The views point into text, which must outlive them. A final LF adds no empty line: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string MailDate(const platform::LocalDateTime& d) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = d.weekday >= 0 && d.weekday < 7 ? kDays[d.weekday] : "Sun";
  const char* month = d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : "Jan";
  int offset = d.utcOffsetMinutes;
  char sign = offset < 0 ? '-' : '+';
  // The sign is taken first, so the division and remainder work on a positive number: -210 gives
  // "-0330".
  if (offset < 0) offset = -offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", day, d.day, month, d.year, d.hour,
                d.minute, d.second, sign, offset / 60 % 100, offset % 60);
  return text;
}

std::vector<std::string> QuotedPrintableLines(std::string_view line) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    bool last = i + 1 == line.size();
    std::string piece;
    if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
      piece = static_cast<char>(c);
    } else {
      piece = {'=', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
    }
    // Room for the piece and, unless it ends the line, a soft break's "=".
    std::size_t room = last ? kQuotedLineWidth : kQuotedLineWidth - 1;
    // With 75 characters held, one more fits if it ends the line (76); otherwise the "=" goes out
    // as the 76th. A piece is added whole, so a break never splits an "=XX".
    if (current.size() + piece.size() > room) {
      current += '=';
      out.push_back(std::move(current));
      current.clear();
    }
    current += piece;
  }
  // Runs for an empty line too, so blank lines of the entry survive.
  out.push_back(std::move(current));
  return out;
}

std::vector<std::string> BuildMail(const MailFields& f, std::string_view entry, const char* charset, bool eightBit,
                                   bool& eightBitBody) {
  // By the bytes, not the name: an entry read as UTF-8 is declared so while
  // it is still plain ASCII.
  const bool ascii = std::string_view(TextCharset(entry)) == "US-ASCII";
  std::vector<std::string_view> lines = SplitLines(entry);
  // One line that needs quoting switches the whole body, since the header declares a single
  // encoding.
  bool quote = !ascii && !eightBit;
  for (std::string_view line : lines)
    if (NeedsQuoting(line)) quote = true;
  eightBitBody = !ascii && !quote;

  std::vector<std::string> mail = {
      "From: " + f.from,
      "To: " + f.to,
      "Date: " + MailDate(f.date),
      "Message-ID: <" + f.messageId + ">",
      "Subject: " + f.subject,
      "MIME-Version: 1.0",
      std::string("Content-Type: text/plain; charset=") + charset,
      std::string("Content-Transfer-Encoding: ") + (quote ? "quoted-printable" : ascii ? "7bit" : "8bit"),
      "",
  };
  for (std::string_view line : lines) {
    if (!quote) {
      mail.emplace_back(line);
      continue;
    }
    for (std::string& q : QuotedPrintableLines(line)) mail.push_back(std::move(q));
  }
  return mail;
}

}  // namespace vcddb
