#include "remote/cddb_commands.h"

#include <cstdio>
#include <cstring>

#include "core/disc_record.h"
#include "core/identity.h"
#include "net/http_message.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace vcddb {

// An address the 80-byte work text cannot hold, or one that makes the hello
// text longer than its 99 characters, is not cut (a cut address names someone
// else): it gives the anonymous form, as an address without "@" does.
void BuildHello(char (&hello)[kHelloSize]) {
  char copy[kReadDiscIdSize];
  const char* address = DriverSettings.EmailAddress;
  std::size_t length = strnlen(address, sizeof DriverSettings.EmailAddress);
  if (length < sizeof copy && std::memchr(address, ' ', length) == nullptr) {
    std::memcpy(copy, address, length);
    copy[length] = '\0';
    if (char* at = std::strchr(copy, '@')) {
      *at = ' ';
      int n = std::snprintf(hello, sizeof hello, "%s %s %s", copy, kClientName, kDriverVersion);
      if (n >= 0 && n < kHelloSize) return;
    }
  }
  std::snprintf(hello, sizeof hello, "username hostname %s %s", kClientName, kDriverVersion);
}

// Bounded by the command's capacity; 99 tracks need well under a kilobyte.
void BuildQuery(char (&query)[kQuerySize]) {
  std::string text = "cddb query ";
  text += DiscToc.discId;
  text += ' ';
  text += std::to_string(DiscToc.trackCount);
  text += ' ';
  for (int i = 0; i < DiscToc.trackCount && i < static_cast<int>(DiscToc.frameOffsets.size()); ++i) {
    text += std::to_string(DiscToc.frameOffsets[static_cast<std::size_t>(i)]);
    text += ' ';
  }
  text += std::to_string(DiscToc.discLengthSeconds);
  CopyToSlot(query, text);
}

std::string ReadCommand(const char* category, const char* discId) {
  return std::string("cddb read ") + category + " " + discId;
}

std::string HttpRequestLine(const char* command, const char* hello, bool proxy, int level) {
  std::string line = "GET ";
  if (proxy) {
    line += "http://";
    line += EncodeUrlPart(DriverSettings.RemoteHTTPServer);
  }
  line += EncodeUrlPart(DriverSettings.RemoteHTTPPath);
  line += "?cmd=";
  line += EncodeQueryText(command);
  line += "&hello=";
  line += EncodeQueryText(hello);
  line += "&proto=" + std::to_string(level) + " HTTP/1.0";
  return line;
}

}  // namespace vcddb
