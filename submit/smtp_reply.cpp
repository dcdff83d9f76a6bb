#include "submit/smtp_reply.h"

#include <cstring>

#include "core/fixed_text.h"

namespace vcddb {

namespace {

constexpr int kReplyLineSize = 1024;

}  // namespace

bool AddReplyLine(SmtpReply& reply, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++reply.lines;
  reply.last.assign(line);
  // An EHLO reply names one extension a line, after the code and its mark.
  if (line.size() > 4) {
    std::string_view keyword = line.substr(4);
    keyword = keyword.substr(0, keyword.find(' '));
    if (EqualNoCase(keyword, "8BITMIME")) reply.eightBitMime = true;
  }
  reply.complete = line.size() < 4 || line[3] != '-';
  return reply.complete;
}

bool ReplyIs(const SmtpReply& reply, const char* expected) {
  return reply.last.size() >= 3 && reply.last.compare(0, 3, expected, 3) == 0;
}

bool ReadReply(LineChannel& smtp, SmtpReply& reply) {
  reply = SmtpReply{};
  char line[kReplyLineSize];
  // Bounded by the channel's deadline, however many lines a server sends.
  do {
    if (GetString(smtp, line, kReplyLineSize, 0) == 0) return false;
  } while (!AddReplyLine(reply, std::string_view(line, std::strlen(line))));
  return true;
}

}  // namespace vcddb
