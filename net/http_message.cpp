/*
 * Percent-encodes text for requests, sends a request and skips the response header, all over one
 * LineChannel. Both encoders share one loop and differ in the bytes they keep. The status line
 * must be read before SkipHttpHeader, which would drop it too.
 */
#include "net/http_message.h"

#include <cstring>

namespace vcddb {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("-._~", c) != nullptr);
}

// Each byte of text as it is where keep says so, a blank as "+" where
// blankAsPlus, and as "%XX" otherwise.
template <typename Keep>
std::string Encode(std::string_view text, bool blankAsPlus, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that both table indexes stay within 0 to 15: byte 0xE9 gives 14 and 9, hence
    // "%E9".
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ' && blankAsPlus) {
      out += '+';
    } else if (c != '\0' && keep(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    }
  }
  return out;
}

}  // namespace

std::string EncodeUrlPart(std::string_view text) {
  // strchr also finds the terminating null; Encode therefore rules out a zero byte before calling
  // keep.
  return Encode(text, false, [](unsigned char c) { return Unreserved(c) || std::strchr("!$&'()*+,;=:@/%", c); });
}

std::string EncodeQueryText(std::string_view text) {
  return Encode(text, true, [](unsigned char c) { return Unreserved(c) || std::strchr("!$'()*,;:@/", c); });
}

std::string HostField(std::string_view name) { return "Host: " + EncodeUrlPart(name); }

bool SendHttpRequest(LineChannel& channel, const std::vector<std::string>& head, std::string_view body) {
  std::vector<std::string> lines = head;
  lines.emplace_back();
  return SendLines(channel, lines, "\r\n", body) != -1;
}

bool HttpStatusIs200(std::string_view status) {
  // In "HTTP/1.0 200 OK" the code starts at index 9; the size test keeps substr from throwing.
  return status.starts_with("HTTP/") && status.size() >= 12 && status.substr(9, 3) == "200";
}

bool SkipHttpHeader(LineChannel& channel, char* line) {
  for (;;) {
    if (GetString(channel, line, kStatusLineSize, 0) == 0) return false;
    // GetString removes the LF but leaves a CR, so an empty CR LF line arrives as "\r".
    if (line[0] == '\0' || line[0] == '\r' || line[0] == '\n') return true;
  }
}

}  // namespace vcddb
