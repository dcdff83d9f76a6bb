/*
 * Scans the table entry by entry; the first entry whose name matches exactly, case included,
 * decides the result, even when its address does not parse.
 */
#include "platform/test_hosts.h"

#include <cstring>
#include <string>

namespace platform::test_hosts {

bool ResolveFromTable(const char* table, const char* name, NetAddress& address,
                      bool (*parseDotted)(const char* text, NetAddress& address)) {
  std::string entries = table;
  std::size_t at = 0;
  while (at < entries.size()) {
    std::size_t end = entries.find_first_of(" ,", at);
    if (end == std::string::npos) end = entries.size();
    std::string entry = entries.substr(at, end - at);
    // Two separators in a row give an empty entry, which has no '=' and is skipped.
    at = end + 1;
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos || entry.compare(0, eq, name) != 0 || std::strlen(name) != eq) continue;
    return parseDotted(entry.c_str() + eq + 1, address);
  }
  return false;
}

}  // namespace platform::test_hosts
