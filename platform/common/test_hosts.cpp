/*
 * Looks host names up in a text table and parses dotted addresses. ResolveFromTable walks the
 * entries in order and hands the matching one's value to ParseDotted, which also decides for
 * IsDottedAddress, so both accept the same forms.
 */
#include "platform/common/test_hosts.h"

#include <cstring>
#include <string>

namespace platform::test_hosts {

namespace {

// The address in network byte order: its four numbers in memory order.
bool ParseDotted(const char* text, NetAddress& address) {
  unsigned char bytes[4];
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != '.') return false;
    if (*p < '0' || *p > '9') return false;
    unsigned value = 0;
    for (int digits = 0; *p >= '0' && *p <= '9'; ++p) {
      // Three digits keep value at 999 or less, so it cannot overflow. Leading zeros stay decimal:
      // 010 is 10.
      if (++digits > 3) return false;
      value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    if (value > 255) return false;
    bytes[i] = static_cast<unsigned char>(value);
  }
  if (*p != '\0') return false;
  std::memcpy(&address, bytes, sizeof address);
  return true;
}

}  // namespace

bool IsDottedAddress(const char* text) {
  NetAddress ignored = 0;
  return text != nullptr && ParseDotted(text, ignored);
}

bool ResolveFromTable(const char* table, const char* name, NetAddress& address) {
  std::string entries = table;
  std::size_t at = 0;
  while (at < entries.size()) {
    std::size_t end = entries.find_first_of(" ,", at);
    if (end == std::string::npos) end = entries.size();
    std::string entry = entries.substr(at, end - at);
    at = end + 1;
    std::size_t eq = entry.find('=');
    // Skips the empty piece between a comma and a following blank too.
    if (eq == std::string::npos || entry.compare(0, eq, name) != 0 || std::strlen(name) != eq) continue;
    // The first entry with this name decides, even when its address is malformed.
    return ParseDotted(entry.c_str() + eq + 1, address);
  }
  return false;
}

}  // namespace platform::test_hosts
